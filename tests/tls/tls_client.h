#pragma once

#include <wirehub/http_result.h>

#include "support/openssl_server.h"
#include "support/test_host.h"
#include "tasks/io_context_thread_pool.h"
#include "tls/ssl_verification_context.h"

namespace wirehub::test {

struct Outcome {
    vek::result_t result = vek::kOk;

    /// The server's description of the connection.
    std::string page;
    bool resumed = false;
};

/// Drives an SslVerificationContext over a blocking socket, in the order of a request.
class TlsClient {
public:
    /// The client trusts `root`, if there is one.
    TlsClient(const TestHost& host, const std::optional<Certificate>& root, tls::TlsSettings settings = {},
              tls::SslServices services = {});

    Outcome Connect(const OpenSslServer& server, std::string_view name = "localhost", std::string_view sni = {});

    HttpsErrors errors;
    vek::CancellationSource cancellation;
    vek::string_t vlxVerdicts;

private:
    void Handshake(SSL* ssl);

    const vek::objptr_t<tasks::IoContextThreadPool> m_thread;
    tls::SslVerificationContext m_context;
};

class TlsTest : public testing::Test {
protected:
    TestHost host;
    const Certificate root = Certificate::Root();
};

}  // namespace wirehub::test
