#include "http/curl/tls/ssl_hooks.h"

#include "http/curl/tls/context_slot.h"
#include "vek/error/guard.h"

namespace wirehub::http_client {

/// Lives in the context of one connection.
class SslHooks::ProxyHttpAsyncOperationControllerForCtx final : public vek::Implements<vek::IObject> {
public:
    ProxyHttpAsyncOperationControllerForCtx(const RequestLog& log, SslEvents& events)
        : m_tracer(log.tracer), m_events(&events) {
        VEK_TRACE_INFO(m_tracer) << kTag << kName << this << " : req " << log.request;
    }

    ~ProxyHttpAsyncOperationControllerForCtx() override { VEK_TRACE_INFO(m_tracer) << kTag << '~' << kName << this; }

    static ProxyHttpAsyncOperationControllerForCtx& Of(const SSL* ssl) noexcept {
        return static_cast<ProxyHttpAsyncOperationControllerForCtx&>(*SslExDataIndexHolder::Find(SSL_get_SSL_CTX(ssl)));
    }

    static void SslInfoTrampoline(const SSL* connection, int where, int value) noexcept {
        SSL* const ssl = const_cast<SSL*>(connection);
        if ((where & SSL_CB_HANDSHAKE_START) && SSL_in_before(ssl))
            Of(ssl).OnHandshakeStart(ssl);
        else if (where & SSL_CB_HANDSHAKE_DONE)
            Of(ssl).OnHandshakeDone(ssl);
        else if ((where & SSL_CB_READ_ALERT) == SSL_CB_READ_ALERT && (value & 0xff) == SSL_AD_CLOSE_NOTIFY)
            *Of(ssl).m_closeNotifyReceived = true;
    }

    static int SslVerifyTrampoline(X509_STORE_CTX* verification, void*) noexcept {
        const void* const ssl = X509_STORE_CTX_get_ex_data(verification, SSL_get_ex_data_X509_STORE_CTX_idx());
        bool accepted = false;
        Of(static_cast<const SSL*>(ssl)).Forward([&](SslEvents& events) {
            accepted = events.VerifyChain(verification);
        });
        if (!accepted && X509_STORE_CTX_get_error(verification) == X509_V_OK)
            X509_STORE_CTX_set_error(verification, X509_V_ERR_APPLICATION_VERIFICATION);
        return accepted;
    }

    /// Returns false when there is no request any more, or it threw.
    template <class Call>
    bool Forward(Call call) noexcept {
        return m_events && vek::Succeeded(vek::Guard(m_tracer, kTag, [&] { call(*m_events); }));
    }

    void Detach(const void* request) noexcept {
        VEK_TRACE_INFO(m_tracer) << kTag << kName << "Detached " << this << ": req " << request;
        m_events = nullptr;
    }

    bool IsCleared() const noexcept { return m_cleared; }
    std::shared_ptr<const bool> CloseNotifyReceived() const noexcept { return m_closeNotifyReceived; }

private:
    static constexpr const char* kName = "ProxyHttpAsyncOperationControllerForCtx ";

    void OnHandshakeStart(SSL* ssl) noexcept {
        // This callback cannot fail, but a handshake with no version to offer does.
        if (!Forward([ssl](SslEvents& events) { events.SslInitFunction(ssl); }))
            SSL_set_options(ssl, SSL_OP_NO_SSL_MASK);
    }

    void OnHandshakeDone(SSL* ssl) noexcept {
        m_cleared = false;
        Forward([&](SslEvents& events) { m_cleared = events.OnHandshakeDone(ssl); });
    }

    const vek::objptr_t<vek::ITracer> m_tracer;
    SslEvents* m_events;
    bool m_cleared = false;
    // A transfer asks after it when libcurl has closed the connection.
    const std::shared_ptr<bool> m_closeNotifyReceived = std::make_shared<bool>(false);
};

SslHooks::SslHooks(const RequestLog& log, SslEvents& events) noexcept : m_log(log), m_events(events) {}

SslHooks::~SslHooks() = default;

void qv_curl_easy_set_ssl_init_callback(CurlHandles& curl, SslHooks& hooks) {
    VEK_TRACE_DEBUG(hooks.m_log.tracer) << kTag << "set qv_curl_easy_set_ssl_init_callback";
    curl.Set(CURLOPT_SSL_CTX_FUNCTION, &SslHooks::SslCtxTrampoline);
    curl.Set(CURLOPT_SSL_CTX_DATA, &hooks);
}

CURLcode SslHooks::SslCtxTrampoline(CURL*, void* opaqueContext, void* self) noexcept {
    SslHooks& hooks = *static_cast<SslHooks*>(self);
    SSL_CTX* const context = static_cast<SSL_CTX*>(opaqueContext);
    const vek::result_t result = vek::Guard(hooks.m_log.tracer, kTag, [&] {
        hooks.Detach();
        hooks.m_proxy = vek::MakeObject<ProxyHttpAsyncOperationControllerForCtx>(hooks.m_log, hooks.m_events);
        SslExDataIndexHolder::Attach(context, hooks.m_proxy);
        SSL_CTX_set_info_callback(context, ProxyHttpAsyncOperationControllerForCtx::SslInfoTrampoline);
        hooks.m_events.SslCtxCallback(context);
    });
    if (vek::Succeeded(result))
        return CURLE_OK;
    if (result == vek::kOutOfMemory)
        return CURLE_OUT_OF_MEMORY;
    return result == kInvalidSslCertificatesPath ? CURLE_SSL_CACERT_BADFILE : CURLE_FAILED_INIT;
}

void SslHooks::Detach() noexcept {
    if (m_proxy)
        std::exchange(m_proxy, nullptr)->Detach(m_log.request);
}

void SslHooks::TakeOverVerification(SSL_CTX* context) noexcept {
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
    SSL_CTX_set_cert_verify_callback(context, ProxyHttpAsyncOperationControllerForCtx::SslVerifyTrampoline, nullptr);
}

int SslHooks::SslNewSessionTrampoline(SSL* ssl, SSL_SESSION* session) noexcept {
    ProxyHttpAsyncOperationControllerForCtx::Of(ssl).Forward(
        [session](SslEvents& events) { events.OnNewSslSession(session); });
    return 0;
}

bool SpeaksHttp2(const SSL* ssl) noexcept {
    const unsigned char* protocol = nullptr;
    unsigned size = 0;
    SSL_get0_alpn_selected(ssl, &protocol, &size);
    return vek::AsText({protocol, size}) == "h2";
}

const SSL* ConnectionOf(CURL* easy) noexcept {
    const curl_tlssessioninfo* tls = nullptr;
    return curl_easy_getinfo(easy, CURLINFO_TLS_SSL_PTR, &tls) == CURLE_OK ? static_cast<const SSL*>(tls->internals)
                                                                           : nullptr;
}

bool SpeaksHttp2OverTls(CURL* easy) noexcept {
    const SSL* const connection = ConnectionOf(easy);
    return connection && SpeaksHttp2(connection);
}

bool SslHooks::IsConnectionCleared(CURL* easy) noexcept {
    const SSL* const connection = ConnectionOf(easy);
    return connection && ProxyHttpAsyncOperationControllerForCtx::Of(connection).IsCleared();
}

std::shared_ptr<const bool> SslHooks::CloseNotifyOf(CURL* easy) noexcept {
    const SSL* const connection = ConnectionOf(easy);
    return connection ? ProxyHttpAsyncOperationControllerForCtx::Of(connection).CloseNotifyReceived() : nullptr;
}

}  // namespace wirehub::http_client
