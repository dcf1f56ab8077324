#pragma once

#include <openssl/ssl.h>
#include <vek/implements.h>

#include <memory>

#include "http/curl/curl_handles.h"
#include "http/curl/trace.h"

namespace wirehub::http_client {

/// The stages of a TLS connection that libcurl makes for a request, in their order, on the processing thread.
class SslEvents {
public:
    /// Prepares the connection's own context. An exception fails the transfer.
    virtual void SslCtxCallback(SSL_CTX* context) = 0;

    /// The last word before the ClientHello is made. An exception fails the handshake.
    virtual void SslInitFunction(SSL* ssl) = 0;

    /// Takes the place of OpenSSL's verification in a context that was given to SslHooks::TakeOverVerification.
    virtual bool VerifyChain(X509_STORE_CTX* verification) = 0;

    /// Returns whether requests may be sent over the connection.
    virtual bool OnHandshakeDone(SSL* ssl) = 0;
    virtual void OnNewSslSession(SSL_SESSION* session) = 0;

protected:
    ~SslEvents() = default;
};

/// Whether ALPN chose HTTP/2 for a TLS connection.
bool SpeaksHttp2(const SSL* ssl) noexcept;

/// The TLS connection of a transfer while the transfer holds it, else null.
const SSL* ConnectionOf(CURL* easy) noexcept;

/// Whether a transfer holds a TLS connection for which ALPN chose HTTP/2: one that its transfers share, so that nothing
/// waiting on it belongs to any one of them.
bool SpeaksHttp2OverTls(CURL* easy) noexcept;

/// Leads the callbacks of OpenSSL to a request for as long as its transfer runs. The connections outlive that, and
/// their callbacks then reach nobody.
class SslHooks {
public:
    SslHooks(const RequestLog& log, SslEvents& events) noexcept;
    ~SslHooks();

    /// On the processing thread, when the transfer has ended.
    void Detach() noexcept;

    static void TakeOverVerification(SSL_CTX* context) noexcept;
    static int SslNewSessionTrampoline(SSL* ssl, SSL_SESSION* session) noexcept;

    /// Whether the TLS connection of a running transfer was cleared by the request that made it, this one or another.
    static bool IsConnectionCleared(CURL* easy) noexcept;

    /// Whether the peer of the TLS connection that a running transfer holds has closed TLS with a close_notify; null
    /// without TLS. It can still be read once libcurl has closed the connection.
    static std::shared_ptr<const bool> CloseNotifyOf(CURL* easy) noexcept;

    /// libcurl has no callback between the making of an SSL object and its handshake. OpenSSL's report that the
    /// handshake starts comes early enough, and the context callback subscribes to it.
    friend void qv_curl_easy_set_ssl_init_callback(CurlHandles& curl, SslHooks& hooks);

private:
    class ProxyHttpAsyncOperationControllerForCtx;

    static CURLcode SslCtxTrampoline(CURL* easy, void* context, void* self) noexcept;

    const RequestLog m_log;
    SslEvents& m_events;
    vek::objptr_t<ProxyHttpAsyncOperationControllerForCtx> m_proxy;  ///< That of the latest connection.
};

}  // namespace wirehub::http_client
