/*
 * Runs an OpenSSL engine that never touches a socket: PutNetworkData fills one memory BIO with the
 * peer's bytes, and GetNetworkData drains the other for sending. Every public call goes through
 * Operation, which takes the lock and starts with an empty error queue. Establish guards the data
 * path, so nothing is encrypted or decrypted until the peer has been accepted, and its verdict
 * stays in m_state. A caller has to keep moving bytes both ways while calls answer
 * kSecureInProgress.
 */
#include "secure/tls_session.h"

#include <openssl/err.h>

#include <climits>

#include "crypto/bio.h"
#include "secure/tls_context.h"
#include "vek/error/guard.h"

namespace wirehub::secure {
namespace {

// SSL_set_app_data uses this same slot, so it must not be called on these engines.
constexpr int kSessionSlot = 0;

/// As much of a size as OpenSSL takes in one call.
int Capped(std::size_t size) noexcept {
    // 3,000,000,000 becomes 2,147,483,647, where a plain cast would turn negative.
    return static_cast<int>(std::min<std::size_t>(size, INT_MAX));
}

vek::result_t MapSslError(const SSL* ssl, int outcome) {
    // SSL_get_error looks at the error queue, so it has to run before the queue is cleared.
    const int error = SSL_get_error(ssl, outcome);
    ERR_clear_error();
    switch (error) {
    case SSL_ERROR_SSL:
        return kSecureProtocolError;
    case SSL_ERROR_WANT_READ:
        return kSecureInProgress;
    // A memory BIO grows as it is written to, so the engine should never have to wait for room.
    case SSL_ERROR_WANT_WRITE:
        return vek::kUnexpected;
    case SSL_ERROR_ZERO_RETURN:
        return kSecurePeerClosed;
    default:
        return vek::kUnspecifiedError;
    }
}

}  // namespace

// The mutex is recursive, so a callback that OpenSSL makes on this thread may call the session
// again without deadlock.
template <class Body>
vek::result_t SecureSession::Operation(Body body) noexcept {
    return vek::Guard(m_tracer, [&] {
        const std::scoped_lock lock(m_mutex);
        // An error that somebody else left on this thread would pass for the engine's.
        ERR_clear_error();
        return body();
    });
}

vek::result_t SecureSession::PutNetworkData(vek::bytes_view_t networkIn) {
    return Operation([&] {
        // Empty input succeeds without a write. A failed write gives -1, which as a size_t is huge
        // and cannot equal the size.
        const int sslRes = networkIn.empty() ? 0 : BIO_write(m_networkIn, networkIn.data(), Capped(networkIn.size()));
        VEK_RETURN_UNLESS(m_tracer, static_cast<size_t>(sslRes) == networkIn.size(), vek::kOutOfMemory);
        return vek::kOk;
    });
}

vek::result_t SecureSession::GetNetworkData(std::span<std::uint8_t> buffer, vek::bytes_view_t& filled) {
    return Operation([&] {
        // An empty BIO gives -1, which is clamped to an empty view. With 1500 bytes waiting and
        // room for 4096, `filled` covers 1500.
        filled = buffer.first(
            buffer.empty() ? 0 : std::max(BIO_read(m_networkOut, buffer.data(), Capped(buffer.size())), 0));
    });
}

vek::result_t SecureSession::Handshake() {
    return Operation([&] { return Establish(); });
}

vek::result_t SecureSession::Encrypt(std::span<std::uint8_t> data) {
    return Operation([&] {
        VEK_RETURN_UNLESS(m_tracer, data.size() <= INT_MAX, vek::kInvalidArgument);
        vek::result_t result = Establish();
        // OpenSSL counts a write of nothing as an error.
        if (result == vek::kOk && !data.empty()) {
            // Partial writes are off by default, so a positive outcome means that all of `data`
            // was taken. The ciphertext waits for GetNetworkData.
            const int written = SSL_write(m_ssl.get(), data.data(), Capped(data.size()));
            result = written > 0 ? vek::kOk : MapSslError(m_ssl.get(), written);
        }
        if (result == vek::kOk)
            VEK_TRACE_DEBUG(m_tracer) << kTracePrefix << "written " << data.size() << " bytes to BIO";
        else
            VEK_TRACE_DEBUG(m_tracer) << kTracePrefix << "got error " << std::int32_t(result)
                                      << " while writing to BIO";
        return result;
    });
}

vek::result_t SecureSession::Decrypt(std::span<std::uint8_t> buffer, vek::bytes_view_t& filled) {
    filled = {};
    return Operation([&] {
        std::size_t total = 0;
        const vek::result_t result = Read(buffer, total);
        if (total == 0 && result != vek::kOk) {
            VEK_TRACE_DEBUG(m_tracer) << kTracePrefix << "got error " << std::int32_t(result)
                                      << " while reading from BIO";
            return result;
        }
        // A failure behind good bytes has ended the session, and so is what the next call returns.
        if (total != 0)
            VEK_TRACE_DEBUG(m_tracer) << kTracePrefix << "read " << total << " bytes from BIO";
        filled = buffer.first(total);
        return vek::kOk;
    });
}

vek::result_t SecureSession::Shutdown() {
    return Operation([&] {
        // 0 means that our closing alert is queued but the peer's has not arrived; a later call
        // can then give 1.
        const int outcome = SSL_shutdown(m_ssl.get());
        return outcome < 0 ? MapSslError(m_ssl.get(), outcome) : outcome == 0 ? kSecureInProgress : vek::kOk;
    });
}

SSL* SecureSession::Start(SSL_CTX* context) {
    m_ssl.reset(SSL_new(context));
    VEK_CHECK(m_ssl && SSL_set_ex_data(m_ssl.get(), kSessionSlot, this) == 1);
    // The first BIO stays owned until the second exists, so a throw in between leaks nothing.
    // SSL_set_bio then takes over both.
    crypto::BioPtr networkIn = crypto::MakeMemoryBio();
    m_networkOut = crypto::MakeMemoryBio().release();
    m_networkIn = networkIn.release();
    SSL_set_bio(m_ssl.get(), m_networkIn, m_networkOut);
    return m_ssl.get();
}

SecureSession* SecureSession::From(const SSL* ssl) {
    return static_cast<SecureSession*>(SSL_get_ex_data(ssl, kSessionSlot));
}

bool SecureSession::HasTrustedCertificate(const SSL* ssl) const {
    VEK_TRACE_DEBUG(m_tracer) << kTracePrefix << "handshake finished with cipher "
                              << SSL_CIPHER_get_name(SSL_get_current_cipher(ssl)) << ", security level "
                              << SSL_get_security_level(ssl);
    // The verify result is X509_V_OK also when the peer sent no certificate, so its presence is
    // checked too.
    return crypto::X509Ptr(SSL_get1_peer_certificate(ssl)) && SSL_get_verify_result(ssl) == X509_V_OK;
}

// Once m_state has left kSecureInProgress it is returned as it stands, so AcceptsPeer and
// OnHandshakeEnded run at most once.
vek::result_t SecureSession::Establish() {
    if (m_state != kSecureInProgress)
        return m_state;
    if (const int outcome = SSL_do_handshake(m_ssl.get()); outcome != 1)
        m_state = MapSslError(m_ssl.get(), outcome);
    else
        m_state = AcceptsPeer(m_ssl.get()) ? vek::kOk : kSecurePeerNotVerified;
    if (m_state != kSecureInProgress)
        OnHandshakeEnded();
    return m_state;
}

vek::result_t SecureSession::Read(std::span<std::uint8_t> buffer, std::size_t& total) {
    // Received bytes may still belong to the handshake, so they go to Establish first. Without
    // input an unfinished handshake is left alone and the read yields nothing.
    if (vek::Failed(m_state) || (HasInput() && Establish() != vek::kOk))
        return m_state;
    while (total != buffer.size() && HasInput()) {
        const int outcome = SSL_read(m_ssl.get(), buffer.data() + total, Capped(buffer.size() - total));
        if (outcome <= 0) {
            const vek::result_t result = MapSslError(m_ssl.get(), outcome);
            if (result == kSecurePeerClosed)
                break;
            // Only a failure ends the session. An incomplete record gives kSecureInProgress, which
            // must not overwrite the established state.
            return vek::Failed(result) ? m_state = result : result;
        }
        total += outcome;
    }
    return vek::kOk;
}

bool SecureSession::HasInput() const {
    // The engine decrypts whole records: after a 4096-byte read from a 10,000-byte record, 5904
    // bytes wait in it while the BIO may be empty.
    return BIO_ctrl_pending(m_networkIn) != 0 || SSL_pending(m_ssl.get()) > 0;
}

TlsClientSession::TlsClientSession(vek::IServiceLocator* locator, const vek::remoting::TlsClientSecurity& settings)
    : SecureSession(locator) {
    // The temporary context is freed after this statement; the engine's own reference keeps it
    // alive.
    SSL_set_connect_state(Start(MakeContext(settings).get()));
    VEK_TRACE_DEBUG(m_tracer) << kTracePrefix << "created client TLS session, cipher suite " << settings.ciphers;
}

}  // namespace wirehub::secure
