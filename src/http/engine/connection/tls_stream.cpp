#include "http/engine/connection/tls_stream.h"

#include <openssl/err.h>
#include <wirehub/http_result.h>

#include "http/engine/network_error.h"
#include "tasks/asio.h"

// After tasks/asio.h.
#include <boost/asio/ssl/error.hpp>

namespace wirehub::http::engine {
namespace {

template <class T>
T* Require(T* made, const char* what) {
    if (!made)
        throw SslErrorException(MakeTlsError(ERR_get_error()), what, kSslConnectError);
    return made;
}

int ClampToInt(std::size_t size) noexcept {
    return static_cast<int>(std::min<std::size_t>(size, INT_MAX));
}

/// SSL_get_error reads the thread's error queue, so it must hold nothing from before the call. Clearing walks every
/// slot of the queue, and looking costs a tenth of that; the queue is nearly always empty.
void ForgetEarlierErrors() noexcept {
    if (ERR_peek_error() != 0)
        ERR_clear_error();
}

}  // namespace

TlsStream::TlsStream(crypto::SslContextPtr context, const std::function<void(SSL_CTX*)>& setUpContext,
                     const std::function<void(SSL*)>& setUpConnection)
    : m_context(context ? std::move(context)
                        : crypto::SslContextPtr(Require(SSL_CTX_new(TLS_method()), "SSL_CTX_new"))) {
    if (setUpContext) {
        setUpContext(m_context.get());
    } else {
        SSL_CTX_set_default_verify_paths(m_context.get());
        SSL_CTX_set_options(m_context.get(), SSL_OP_ALL);
    }
    m_ssl.reset(Require(SSL_new(m_context.get()), "SSL_new"));
    AttachBio();
    if (setUpConnection)
        setUpConnection(Native());
}

void TlsStream::AttachBio() {
    m_bioMethod.reset(Require(BIO_meth_new(BIO_TYPE_SOURCE_SINK, "engine"), "BIO_meth_new"));
    BIO_meth_set_read(m_bioMethod.get(), ReadFromBio);
    BIO_meth_set_write(m_bioMethod.get(), WriteToBio);
    BIO_meth_set_ctrl(m_bioMethod.get(),
                      [](BIO*, int command, long, void*) -> long { return command == BIO_CTRL_FLUSH; });

    BIO* bio = Require(BIO_new(m_bioMethod.get()), "BIO_new");
    BIO_set_data(bio, this);
    BIO_set_init(bio, 1);
    SSL_set_bio(Native(), bio, bio);
}

int TlsStream::ReadFromBio(BIO* bio, char* data, int size) noexcept {
    vek::bytes_view_t& unread = static_cast<TlsStream*>(BIO_get_data(bio))->m_unread;
    BIO_clear_retry_flags(bio);
    if (unread.empty()) {
        BIO_set_retry_read(bio);
        return -1;
    }
    size = std::min(size, ClampToInt(unread.size()));
    std::memcpy(data, unread.data(), size);
    unread = unread.subspan(size);
    return size;
}

int TlsStream::WriteToBio(BIO* bio, const char* data, int size) noexcept {
    BIO_clear_retry_flags(bio);
    auto& stream = *static_cast<TlsStream*>(BIO_get_data(bio));
    try {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
        stream.m_output.insert(stream.m_output.end(), bytes, bytes + size);
        return size;
    } catch (const std::bad_alloc&) {
        stream.m_outOfMemory = true;
        return -1;
    }
}

void TlsStream::TakeOutput(Bytes& bytes) noexcept {
    bytes.swap(m_output);
    m_output.clear();
}

TlsStream::Step TlsStream::Handshake() {
    ForgetEarlierErrors();
    return Classify(SSL_connect(Native()));
}

TlsStream::Step TlsStream::Read(std::span<std::uint8_t> plain) {
    if (m_laterReadError)
        return {.error = std::exchange(m_laterReadError, {})};
    if (AwaitsInput())
        return {.needsInput = true};
    Step step = ReadRecord(plain);
    // Each call yields one record at most; the reader handles all that have come at once, as it would on a plain
    // socket. Only a failure can end a call that has input, and it waits for the next read.
    while (step.bytes != 0 && step.bytes < plain.size() && HasUnreadInput()) {
        const Step more = ReadRecord(plain.subspan(step.bytes));
        step.bytes += more.bytes;
        if (more.bytes == 0) {
            m_laterReadError = more.error;
            break;
        }
    }
    return step;
}

// Without input at hand, a read of an established connection can only ask for more. One that has failed, or has
// been closed by its peer, says so again; one that handshakes may have something to send.
bool TlsStream::AwaitsInput() const noexcept {
    SSL* ssl = Native();
    return m_unread.empty() && !m_failed && SSL_has_pending(ssl) == 0 && SSL_is_init_finished(ssl) != 0 &&
           (SSL_get_shutdown(ssl) & SSL_RECEIVED_SHUTDOWN) == 0;
}

TlsStream::Step TlsStream::ReadRecord(std::span<std::uint8_t> plain) {
    ForgetEarlierErrors();
    return Classify(SSL_read(Native(), plain.data(), ClampToInt(plain.size())));
}

TlsStream::Step TlsStream::Write(vek::bytes_view_t plain) {
    ForgetEarlierErrors();
    return Classify(SSL_write(Native(), plain.data(), ClampToInt(plain.size())));
}

TlsStream::Step TlsStream::Classify(int result) {
    if (result > 0)
        return {.bytes = static_cast<std::size_t>(result)};
    const int kind = SSL_get_error(Native(), result);
    m_failed = m_failed || kind == SSL_ERROR_SSL || kind == SSL_ERROR_SYSCALL;
    if (m_outOfMemory) {
        m_failed = true;
        ERR_clear_error();
        return {.error = make_error_code(boost::system::errc::not_enough_memory)};
    }
    switch (kind) {
    case SSL_ERROR_WANT_READ:
        return {.needsInput = true};
    case SSL_ERROR_ZERO_RETURN:
        return {.error = boost::asio::error::eof};
    default:
        // The queue is empty when a callback has merely suspended the handshake.
        if (const unsigned long error = ERR_get_error())
            return {.error = MakeTlsError(error)};
        return {.error = boost::asio::ssl::error::unexpected_result};
    }
}

}  // namespace wirehub::http::engine
