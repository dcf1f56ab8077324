/*
 * Runs real TLS connections from a test to a local OpenSSL server and reports how each ended. The
 * constructor turns the host's services, an optional root and the settings into one verification
 * context that lasts as long as the client. Connect builds a new SSL_CTX and SSL around that
 * context, completes the handshake, reads a page, and then saves the verdicts before it resets the
 * context for the next call. Handshake waits for the asynchronous certificate steps, which run on
 * the client's own thread pool.
 */
#include "tls_client.h"

#include <openssl/err.h>

#include <csignal>

namespace wirehub::test {
namespace {

tls::SslServices WithPolicy(const TestHost& host, const std::optional<Certificate>& root, tls::TlsSettings settings,
                            tls::SslServices services) {
    const std::string der = root ? root->Der() : "";
    const CertificateBlob blob{vek::AsBytes(der)};
    // The settings point at a local here, so the policy has to be built before this function
    // returns. Without a root the count is 0 and the blob is not offered.
    settings.caCertificates = {&blob, root ? 1u : 0u};
    services.policy = std::make_shared<tls::TlsPolicy>(host.Tracer(), std::move(settings));
    services.memoryCryptor = vek::TryGetInterface<vek::IMemoryCryptor>(host.Locator());
    services.trustedTime = &host.Time();
    return services;
}

std::string GetPage(SSL* ssl) {
    constexpr std::string_view kRequest = "GET / HTTP/1.0\r\n\r\n";
    SSL_write(ssl, kRequest.data(), kRequest.size());
    std::string page;
    char buffer[4096];
    // An HTTP/1.0 server closes the connection after its answer, so reading until SSL_read gives 0
    // or less collects the whole page.
    for (int size = 0; (size = SSL_read(ssl, buffer, sizeof buffer)) > 0;)
        page.append(buffer, size);
    return page;
}

}  // namespace

TlsClient::TlsClient(const TestHost& host, const std::optional<Certificate>& root, tls::TlsSettings settings,
                     tls::SslServices services)
    : m_thread(tasks::CreateIoContextThreadPool(host.Locator(), "tls")),
      m_context(host.Tracer(), WithPolicy(host, root, std::move(settings), std::move(services)), errors) {
    std::signal(SIGPIPE, SIG_IGN);
}

Outcome TlsClient::Connect(const OpenSslServer& server, std::string_view name, std::string_view sni) {
    Outcome outcome;
    outcome.result = ResultOf([&] {
        const crypto::SslContextPtr context(SSL_CTX_new(TLS_method()));
        m_context.SetupSslContext(context.get(), {.url = server.Url().c_str(), .host = vek::string_t(name)}, false);
        const crypto::SslPtr ssl(SSL_new(context.get()));
        BIO* socket = BIO_new_connect(("127.0.0.1:" + std::to_string(server.Port())).c_str());
        // The SSL takes over the BIO; passing the same one for reading and writing uses up a
        // single reference.
        SSL_set_bio(ssl.get(), socket, socket);
        m_context.SetupSsl(ssl.get(), name, server.Port(), sni);
        Handshake(ssl.get());
        outcome.resumed = SSL_session_reused(ssl.get());
        outcome.page = GetPage(ssl.get());
    });
    // Reset comes after this copy, and both run after a failed connection too. Entries left in
    // OpenSSL's per-thread error queue could be mistaken for errors of the next connection.
    vlxVerdicts = m_context.VlxVerdicts();
    m_context.Reset();
    ERR_clear_error();
    return outcome;
}

void TlsClient::Handshake(SSL* ssl) {
    const tasks::TaskScheduler& scheduler = m_thread->GetScheduler().GetScheduler();
    const auto finish = [&](const pplx::task<void>& stage) {
        // A continuation that takes the task itself runs even if the stage failed or was
        // cancelled, so the failure comes back as a result code.
        const auto toResult = [](const pplx::task<void>& done) { return ResultOf([&] { done.get(); }); };
        VEK_CHECK_RESULT(stage.then(toResult, scheduler).get());
    };
    // A handshake paused for a client certificate is resumed by calling SSL_connect again; any
    // other stop ends it with the verification result, or with kSslConnectError if there is none.
    while (SSL_connect(ssl) != 1) {
        VEK_REQUIRE(m_context.IsClientCertificateAwaited(), m_context.VerificationResult().value_or(kSslConnectError));
        finish(m_context.CreateClientCertificateTask(cancellation.GetToken(), scheduler));
    }
    if (m_context.NeedsRevocationCheck())
        finish(m_context.CheckOcspMustStaple({}, cancellation.GetToken(), scheduler));
}

}  // namespace wirehub::test
