#pragma once

#include "http/curl/request/connection_events.h"
#include "tls/https_errors.h"

namespace wirehub::http_client {

/// What a request has found wrong with its servers.
class VerificationLog {
public:
    VerificationLog(const RequestTarget& target, ConnectionEvents& connection) noexcept
        : m_target(target), m_connection(connection) {}

    void Add(vek::result_t code, CertificateInfoList chain = {}, std::size_t depth = 0) {
        m_errors.verificationErrors.push_back(tls::MakeVerificationError(
            code, m_target.Origin().Text(), m_connection.ServerEndpoint(), std::move(chain), depth));
    }

    const HttpsErrors& Errors() const noexcept { return m_errors; }

    /// A failure here is the attempt's result, whatever libcurl says.
    vek::result_t result = vek::kOk;

private:
    const RequestTarget& m_target;
    ConnectionEvents& m_connection;
    HttpsErrors m_errors;
};

}  // namespace wirehub::http_client
