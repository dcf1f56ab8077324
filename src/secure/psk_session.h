#pragma once

#include <vek/memory_cryptor.h>

#include "secure/tls_session.h"

namespace wirehub::secure {

/// A client that proves itself, and has the server prove itself, with a pre-shared key.
class TlsPskClientSession final : public SecureSession {
public:
    TlsPskClientSession(vek::IServiceLocator* locator, const vek::remoting::TlsPskClientSecurity& settings);

private:
    static int UseSessionCallback(SSL* ssl, const EVP_MD* digest, const unsigned char** identity, std::size_t* size,
                                  SSL_SESSION** session) noexcept;

    crypto::SslSessionPtr UseSession(SSL* ssl, const EVP_MD* digest);

    /// A server may ignore the key and show a certificate, which nobody here would check.
    bool AcceptsPeer(const SSL* ssl) const override { return SSL_session_reused(ssl) == 1; }
    void OnHandshakeEnded() noexcept override { m_identity = vek::SecretBytes(); }

    const vek::remoting::TlsPskClientSecurity m_clientSecurity;
    std::string m_allowedSuites;
    vek::SecretBytes m_identity;
};

/// The form in which OpenSSL takes a pre-shared key. No plain copy of it is left outside.
crypto::SslSessionPtr MakePskSession(vek::IMemoryCryptor& cryptor, vek::bytes_view_t encryptedKey,
                                     const SSL_CIPHER* cipher);

}  // namespace wirehub::secure
