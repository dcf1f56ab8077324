#pragma once

#include <mutex>

#include "crypto/handles.h"
#include "crypto/loader.h"
#include "secure/session_base.h"

namespace wirehub::secure {

/// TLS between two memory BIOs. Each kind of session supplies its role and the rule by which it accepts its peer.
/// OpenSSL's callbacks run inside an operation, under the session's lock.
class SecureSession : public SessionBase<> {
public:
    vek::result_t PutNetworkData(vek::bytes_view_t networkIn) final;
    vek::result_t GetNetworkData(std::span<std::uint8_t> buffer, vek::bytes_view_t& filled) final;
    vek::result_t Handshake() final;
    vek::result_t Encrypt(std::span<std::uint8_t> data) final;
    vek::result_t Decrypt(std::span<std::uint8_t> buffer, vek::bytes_view_t& filled) final;
    vek::result_t Shutdown() final;

protected:
    explicit SecureSession(vek::IServiceLocator* locator) : SessionBase(locator) {}

    /// Makes the engine, which keeps its own reference on `context`.
    SSL* Start(SSL_CTX* context);

    /// The session of an engine, for OpenSSL's callbacks.
    static SecureSession* From(const SSL* ssl);

    /// Asked once, when the engine has finished its handshake.
    virtual bool AcceptsPeer(const SSL* ssl) const = 0;
    virtual void OnHandshakeEnded() noexcept {}

    bool HasTrustedCertificate(const SSL* ssl) const;

private:
    template <class Body>
    vek::result_t Operation(Body body) noexcept;

    /// Left to itself, the engine would finish a handshake inside a read or a write and never ask about the peer.
    vek::result_t Establish();
    vek::result_t Read(std::span<std::uint8_t> buffer, std::size_t& total);
    bool HasInput() const;

    const crypto::CryptoSslLoader::Reference m_crypto;
    std::recursive_mutex m_mutex;
    crypto::SslPtr m_ssl;
    BIO* m_networkIn = nullptr;  ///< The engine owns both.
    BIO* m_networkOut = nullptr;

    /// kSecureInProgress, then kOk once the peer is accepted, or the failure that has ended the session.
    vek::result_t m_state = kSecureInProgress;
};

/// A client that trusts certificates.
class TlsClientSession final : public SecureSession {
public:
    TlsClientSession(vek::IServiceLocator* locator, const vek::remoting::TlsClientSecurity& settings);

private:
    bool AcceptsPeer(const SSL* ssl) const override { return HasTrustedCertificate(ssl); }
};

}  // namespace wirehub::secure
