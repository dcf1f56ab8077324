#pragma once

#include <openssl/ssl.h>
#include <vek/containers.h>

#include <boost/system/error_code.hpp>
#include <functional>

#include "crypto/handles.h"
#include "crypto/loader.h"
#include "platform/unique_handle.h"

namespace wirehub::http::engine {

/// The client side of one TLS connection, without any I/O: its owner carries the bytes to and from the network.
class TlsStream {
public:
    using Bytes = std::vector<std::uint8_t>;

    /// The outcome of one call into OpenSSL.
    struct Step {
        std::size_t bytes = 0;
        bool needsInput = false;
        boost::system::error_code error;
    };

    /// `context`, when given, is one that nothing has used; otherwise the stream makes its own. Without a context
    /// set-up, the system's CAs are the trusted ones.
    TlsStream(crypto::SslContextPtr context, const std::function<void(SSL_CTX*)>& setUpContext,
              const std::function<void(SSL*)>& setUpConnection);
    TlsStream(const TlsStream&) = delete;
    TlsStream& operator=(const TlsStream&) = delete;

    SSL* Native() const noexcept { return m_ssl.get(); }

    Step Handshake();
    /// Fills `plain` with as much as the input at hand holds, records that came together in one piece; asks for input
    /// without calling OpenSSL when none is at hand.
    Step Read(std::span<std::uint8_t> plain);
    Step Write(vek::bytes_view_t plain);

    /// Where bytes from the network go after a step has asked for them.
    std::span<std::uint8_t> InputSpace() noexcept { return {m_input.get(), kInputSize}; }
    void CommitInput(std::size_t count) noexcept { m_unread = {m_input.get(), count}; }

    /// Whether something waits for the next read: input, bytes already decrypted, or the peer's close_notify or a
    /// failure that a read has met and the next will report. A connection whose end came in behind an answer must not
    /// go back to the pool as though it were quiet.
    bool HasUnreadInput() const noexcept {
        return !m_unread.empty() || SSL_pending(Native()) != 0 || m_laterReadError.failed();
    }
    bool HasOutput() const noexcept { return !m_output.empty(); }

    /// Exchanges the bytes that wait for the network with the storage of `bytes`.
    void TakeOutput(Bytes& bytes) noexcept;

private:
    /// Several records for each system call.
    static constexpr std::size_t kInputSize = 128 * 1024;

    static int ReadFromBio(BIO* bio, char* data, int size) noexcept;
    static int WriteToBio(BIO* bio, const char* data, int size) noexcept;

    void AttachBio();
    bool AwaitsInput() const noexcept;
    Step ReadRecord(std::span<std::uint8_t> plain);
    Step Classify(int result);

    const crypto::CryptoSslLoader::Reference m_loader;
    platform::UniqueHandle<BIO_METHOD, BIO_meth_free> m_bioMethod;
    crypto::SslContextPtr m_context;
    platform::UniqueHandle<SSL, SSL_free> m_ssl;
    const std::unique_ptr<std::uint8_t[]> m_input = std::make_unique_for_overwrite<std::uint8_t[]>(kInputSize);
    vek::bytes_view_t m_unread;
    Bytes m_output;
    /// A failure met after a read had produced bytes, for the next read to report.
    boost::system::error_code m_laterReadError;
    /// Whether OpenSSL has given up on the connection, and answers every call at once.
    bool m_failed = false;
    bool m_outOfMemory = false;  ///< The output could not be kept, which fails the connection.
};

}  // namespace wirehub::http::engine
