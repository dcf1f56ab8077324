/*
 * Sets up a TLS client whose key is given to OpenSSL through a callback during the handshake. The
 * constructor registers the callback, which decrypts identity and key only when asked and wraps
 * the key in a session object.
 */
#include "secure/psk_session.h"

#include "secure/tls_context.h"
#include "vek/error/guard.h"

namespace wirehub::secure {

TlsPskClientSession::TlsPskClientSession(vek::IServiceLocator* locator,
                                         const vek::remoting::TlsPskClientSecurity& settings)
    : SecureSession(locator), m_clientSecurity(settings) {
    SSL* ssl = Start(MakeContext(m_tracer.get(), settings, m_allowedSuites).get());
    SSL_set_connect_state(ssl);
    SSL_set_psk_use_session_callback(ssl, UseSessionCallback);
    VEK_TRACE_DEBUG(m_tracer) << kTracePrefix << "created client TLS PSK session, allowed cipher suites "
                              << m_allowedSuites;
}

// Called by OpenSSL, so no exception may escape: the guard turns it into 0, which fails the
// handshake. The session passes to OpenSSL, but the identity is only lent, and m_identity must
// keep it until the handshake has ended.
int TlsPskClientSession::UseSessionCallback(SSL* ssl, const EVP_MD* digest, const unsigned char** identity,
                                            std::size_t* size, SSL_SESSION** session) noexcept {
    auto* self = static_cast<TlsPskClientSession*>(From(ssl));
    return self && vek::Succeeded(vek::Guard(self->m_tracer, [&] {
               *session = self->UseSession(ssl, digest).release();
               *identity = self->m_identity.data();
               *size = self->m_identity.size();
           }));
}

crypto::SslSessionPtr TlsPskClientSession::UseSession(SSL* ssl, const EVP_MD* digest) {
    const cipher_suite suite = ResolveDefault(m_clientSecurity.cipherSuite);
    // The suite's two-byte TLS number, high byte first, such as 0x13, 0x01 for
    // TLS_AES_128_GCM_SHA256.
    const unsigned char id[] = {suite.high, suite.low};
    const SSL_CIPHER* cipher = SSL_CIPHER_find(ssl, id);
    VEK_REQUIRE(cipher, vek::kNotMatched, "cipher != nullptr, cannot find selected cipher suite ", m_allowedSuites);

    const auto cryptor = vek::objclient::GetInterface<vek::IMemoryCryptor>(m_locator.get());
    VEK_CHECK_RESULT(cryptor->DecryptMemory(m_clientSecurity.identify, m_identity));
    crypto::SslSessionPtr session = MakePskSession(*cryptor, m_clientSecurity.key, cipher);
    // OpenSSL passes no digest for the first hello. When it does pass one, the hash is already
    // settled, and a key tied to another could not be used.
    VEK_REQUIRE(!digest || SSL_CIPHER_get_handshake_digest(cipher) == digest, vek::kInvalidSignature,
                ", digest and cipher are not compatible");
    return session;
}

crypto::SslSessionPtr MakePskSession(vek::IMemoryCryptor& cryptor, vek::bytes_view_t encryptedKey,
                                     const SSL_CIPHER* cipher) {
    crypto::SslSessionPtr session(SSL_SESSION_new());
    VEK_REQUIRE(session, vek::kOutOfMemory);
    vek::SecretBytes key;
    VEK_CHECK_RESULT(cryptor.DecryptMemory(encryptedKey, key));
    // OpenSSL copies the key, so the local one may go at the end; it refuses a key that exceeds
    // its limit.
    VEK_REQUIRE(!key.empty() && SSL_SESSION_set1_master_key(session.get(), key.data(), key.size()) == 1,
                vek::kInvalidArgument, "the pre-shared key is empty or too long");
    // A session made by hand has neither cipher nor version, and OpenSSL needs both to offer it as
    // a TLS 1.3 key.
    VEK_REQUIRE(SSL_SESSION_set_cipher(session.get(), cipher) == 1 &&
                    SSL_SESSION_set_protocol_version(session.get(), TLS1_3_VERSION) == 1,
                vek::kInvalidState);
    return session;
}

}  // namespace wirehub::secure
