/*
 * Creates the server ends of TLS connections, all from one context that is built with the logic.
 * The constructor used fixes the mode: certificate settings leave the callback empty, and
 * pre-shared key settings leave peer verification off. When a client offers a key identity,
 * OpenSSL calls FindSessionCallback in the middle of an operation; it finds the session through
 * the engine and asks the application's callback for the key.
 */
#include "secure/tls_server_logic.h"

#include "secure/psk_session.h"
#include "secure/tls_context.h"
#include "vek/error/guard.h"

namespace wirehub::secure {

class TlsServerLogic::Session final : public SecureSession {
public:
    // Copies the callback and the flag and keeps no reference to `logic`. Start comes first, since
    // it makes the engine that the other calls set up.
    explicit Session(const TlsServerLogic& logic)
        : SecureSession(logic.m_locator.get()), m_callback(logic.m_callback), m_verifyPeer(logic.m_verifyPeer) {
        SSL* ssl = Start(logic.m_context.get());
        SSL_set_accept_state(ssl);
        SSL_set_psk_find_session_callback(ssl, FindSessionCallback);
        VEK_TRACE_DEBUG(m_tracer) << kTracePrefix << "created server TLS/TLS PSK session"
                                  << (m_verifyPeer ? " with peer verification" : "");
    }

private:
    static int FindSessionCallback(SSL* ssl, const unsigned char* identity, std::size_t size,
                                   SSL_SESSION** session) noexcept {
        const auto* self = static_cast<Session*>(From(ssl));
        // Guard keeps exceptions from crossing OpenSSL's C frames; a failure becomes 0, which ends
        // the handshake. On success OpenSSL takes over the reference, hence the release.
        return self && vek::Succeeded(vek::Guard(self->m_tracer, [&] {
                   *session = self->FindSession(ssl, {identity, size}).release();
               }));
    }

    crypto::SslSessionPtr FindSession(const SSL* ssl, vek::bytes_view_t identity) const {
        VEK_REQUIRE(m_callback, vek::kInvalidState, "m_callback, TLS PSK callback is not set");
        const auto cryptor = vek::objclient::GetInterface<vek::IMemoryCryptor>(m_locator.get());
        // The lookup runs during the handshake, when the chosen cipher may still be pending and
        // not yet current.
        const SSL_CIPHER* usedCipher = SSL_get_current_cipher(ssl);
        if (!usedCipher)
            usedCipher = SSL_get_pending_cipher(ssl);
        VEK_REQUIRE(usedCipher, vek::kInvalidType, "usedCipher, no cipher in incoming connection");
        VEK_TRACE_DEBUG(m_tracer) << kTracePrefix << "incoming connection uses " << SSL_CIPHER_get_name(usedCipher)
                                  << " cipher";

        vek::bytes_t key;
        VEK_CHECK_RESULT(m_callback->RequestPresharedKey(ClientInfo(), SuiteOf(usedCipher), identity, key));
        return MakePskSession(*cryptor, key, usedCipher);
    }

    /// A PSK server has no certificate, so no handshake can finish without the key.
    bool AcceptsPeer(const SSL* ssl) const override { return !m_verifyPeer || HasTrustedCertificate(ssl); }

    const vek::objptr_t<vek::remoting::ITlsPskCallback> m_callback;
    const bool m_verifyPeer;
};

// m_crypto is declared before m_context, so the library is held before MakeContext runs and until
// the context has been freed.
TlsServerLogic::TlsServerLogic(vek::IServiceLocator* locator, const vek::remoting::TlsServerSecurity& settings)
    : m_locator(locator),
      m_tracer(vek::objclient::GetInterface<vek::ITracer>(locator)),
      m_verifyPeer(settings.verifyPeer),
      m_context(MakeContext(settings)) {}

// m_tracer must stay declared before m_context, whose initialiser uses it.
TlsServerLogic::TlsServerLogic(vek::IServiceLocator* locator, const vek::remoting::TlsPskServerSecurity& settings)
    : m_locator(locator),
      m_tracer(vek::objclient::GetInterface<vek::ITracer>(locator)),
      m_callback(settings.callback),
      m_context(MakeContext(m_tracer.get(), settings)) {}

// The caller receives the reference, and `*session` is written only on success.
vek::result_t TlsServerLogic::CreateSession(ISecureSession** session) {
    return vek::Guard(m_tracer, [&] {
        VEK_CHECK(session);
        *session = vek::MakeObject<Session>(*this).detach();
    });
}

}  // namespace wirehub::secure
