/*
 * Runs one TCP connection's connect, handshake, reads and writes as coroutines over Boost.Asio,
 * with OpenSSL working on memory buffers in between once the socket is upgraded. The public
 * methods check the token, await the channel, trace its Outcome and let FailOperation turn a
 * failure into an exception. With TLS, a call into the stream may leave encrypted bytes to send or
 * ask for more from the network; RunTls does both and repeats the call. A cancellation closes the
 * socket, which ends the pending operation. AsyncConnect comes first; for TLS, UpgradeToSsl and
 * then AsyncHandshake follow.
 */
#include "http/engine/connection/tcp_socket.h"

#include <fcntl.h>
#include <wirehub/http_result.h>

#include "http/engine/connection/asio_address.h"
#include "http/engine/connection/tls_stream.h"
#include "http/engine/network_error.h"
#include "vek/error/check.h"
#include "vek/scope_exit.h"
#include "vek/trace/prefixed_tracer.h"

// After tasks/asio.h.
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/write.hpp>

namespace wirehub::http::engine {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;
using tasks::Async;
using vek::CancellationToken;

// A default one means success with nothing moved; RunTls relies on that when a step needs neither
// a send nor a receive.
struct Outcome {
    error_code error;
    std::size_t bytes = 0;
};

/// The completion handler of one operation of the socket library, and the wait for it.
class Completion : public std::suspend_always {
public:
    // The handler holds a bare pointer to this object, so the object stays a local of the waiting
    // coroutine until the handler has run. The default for `bytes` lets the same handler serve
    // async_connect, which passes an error alone.
    auto Handler() noexcept {
        return [this](const error_code& error, std::size_t bytes = 0) {
            // Stored before the resume, because await_resume reads it at once. The resumed
            // coroutine may end and destroy this object, so nothing is touched afterwards.
            m_outcome = {error, bytes};
            m_caller.resume();
        };
    }

    // The operation has been started by now, yet its handler cannot have run: Asio never calls it
    // from within the starting function, and the io_context runs on this same thread.
    void await_suspend(std::coroutine_handle<> caller) noexcept { m_caller = caller; }
    Outcome await_resume() const noexcept { return m_outcome; }

private:
    std::coroutine_handle<> m_caller;
    Outcome m_outcome;
};

std::string Describe(const error_code& error) {
    return error ? error.message() : "ok";
}

/// A cancellation fails even an operation that has succeeded, because the close that it has posted is still to come.
void FailOperation(const error_code& error, const CancellationToken& token, vek::string_view_t message,
                   vek::result_t result, vek::SourceLocation where = vek::SourceLocation::current()) {
    // Asked before the error, since a socket closed by the cancellation reports an error of its
    // own, which would otherwise pass for a network failure.
    if (token.IsCancellationRequested())
        throw vek::ResultCodeException(vek::kOperationCancelled, message, where);
    // What failed is no peer's doing, whatever the operation.
    if (error == boost::system::errc::not_enough_memory)
        throw vek::ResultCodeException(vek::kOutOfMemory, message, where);
    if (error)
        throw BoostErrorCodeException(error, message, result, where);
}

}  // namespace

/// Moves the bytes of a TcpSocket, and reports errors as values.
class TcpSocket::Channel {
public:
    Channel(TcpSocket& owner, asio::io_context& context) : socket(context), m_owner(owner) {}

    Async<Outcome> Connect(tcp::endpoint endpoint, const CancellationToken& token) {
        error_code error;
        // Opened by hand, though async_connect would do it, so that the descriptor exists and can
        // be marked close-on-exec before it connects. The endpoint decides between IPv4 and IPv6.
        socket.open(endpoint.protocol(), error);
        if (error)
            co_return Outcome{error};
        ::fcntl(socket.native_handle(), F_SETFD, FD_CLOEXEC);

        // Registered until the coroutine ends, so a cancellation at any point of the wait reaches
        // the socket.
        const vek::CancellationCallback cancellation = CloseOnCancel(token);
        Completion completion;
        socket.async_connect(endpoint, completion.Handler());
        co_return co_await completion;
    }

    // The lambda is copied into the frame of RunTls, but the token is held by reference, so the
    // caller's token must last until the operation ends.
    Async<Outcome> Handshake(const CancellationToken& token) {
        return RunTls([this] { return tls->Handshake(); }, token);
    }

    Async<Outcome> Read(std::span<std::uint8_t> buffer, const CancellationToken& token) {
        return tls ? RunTls([this, buffer] { return tls->Read(buffer); }, token) : Receive(buffer, token);
    }

    Async<Outcome> Write(vek::bytes_view_t bytes, const CancellationToken& token) {
        return tls ? Encrypt(bytes, token) : Send(bytes, token);
    }

    tcp::socket socket;
    std::optional<TlsStream> tls;

private:
    static constexpr std::size_t kLargestTlsWrite = 65536;

    vek::CancellationCallback CloseOnCancel(const CancellationToken& token) {
        // The cancelling thread does not touch the socket, which Asio does not allow two threads
        // to use at once; it hands Close to the scheduler. Until that runs, the operation may
        // still complete with success.
        return {token, [this] { m_owner.m_closeOnThread.GiveTo(*m_owner.m_scheduler); }};
    }

    Async<Outcome> Receive(std::span<std::uint8_t> buffer, const CancellationToken& token) {
        const vek::CancellationCallback cancellation = CloseOnCancel(token);
        Completion completion;
        socket.async_read_some(asio::buffer(buffer.data(), buffer.size()), completion.Handler());
        co_return co_await completion;
    }

    Async<Outcome> Send(vek::bytes_view_t bytes, const CancellationToken& token) {
        const vek::CancellationCallback cancellation = CloseOnCancel(token);
        Completion completion;
        // Unlike async_read_some, this goes on until every byte is sent or an error occurs. The
        // bytes are not copied, so their storage must stay unchanged until then.
        asio::async_write(socket, asio::buffer(bytes.data(), bytes.size()), completion.Handler());
        co_return co_await completion;
    }

    Async<Outcome> Encrypt(vek::bytes_view_t bytes, const CancellationToken& token) {
        Outcome total;
        // Limits how much is encrypted before RunTls gets to send it. If each step takes its whole
        // piece, 150000 bytes go as 65536, 65536 and 18928. Empty input ends at once, without a
        // call into OpenSSL.
        while (total.bytes < bytes.size() && !total.error) {
            const vek::bytes_view_t piece =
                bytes.subspan(total.bytes, std::min(bytes.size() - total.bytes, kLargestTlsWrite));
            // RunTls may call this again for the same piece, as OpenSSL requires a retried write
            // to repeat its arguments.
            const auto write = [this, piece] { return tls->Write(piece); };
            const Outcome written = co_await RunTls(write, token);
            total = {written.error, total.bytes + written.bytes};
        }
        co_return total;
    }

    /// Repeats a call into OpenSSL until it has had the input it asks for, and sends what it produces, alerts included.
    template <class Call>
    Async<Outcome> RunTls(Call call, const CancellationToken& token) {
        for (;;) {
            const TlsStream::Step step = call();
            Outcome io;
            // Sending comes before receiving: a handshake step often produces a message and asks
            // for the reply in one go, and the peer does not answer what it has not got. A failed
            // step sends its alert here too.
            if (tls->HasOutput() && !m_flushing)
                io = co_await Flush(token);
            if (step.needsInput && !io.error)
                io = co_await Refill(token);
            // An error from OpenSSL outranks one from sending, as it tells why the connection
            // failed. A finished step whose output could not be sent still fails.
            if (!step.needsInput || io.error)
                co_return Outcome{step.error ? step.error : io.error, step.bytes};
        }
    }

    /// A read may produce output too. Whoever is flushing also sends what the other adds meanwhile.
    Async<Outcome> Flush(const CancellationToken& token) {
        // A read and a write can each be in RunTls, taking turns on one thread at every co_await.
        // So a plain flag is enough to keep two sends from mixing their bytes.
        m_flushing = true;
        const vek::ScopeExit done([this] { m_flushing = false; });
        Outcome sent;
        while (tls->HasOutput() && !sent.error) {
            // The swap leaves OpenSSL an empty buffer to append to while m_sending is on its way.
            // Appending to the vector being sent could move its storage under the pending write.
            tls->TakeOutput(m_sending);
            sent = co_await Send(m_sending, token);
        }
        co_return sent;
    }

    Async<Outcome> Refill(const CancellationToken& token) {
        // Only a renegotiation makes a write ask for input, and beside a pending read it cannot have any.
        if (std::exchange(m_refilling, true))
            co_return Outcome{asio::error::already_started};
        // Set up after the check above, so that a refused call does not clear the flag of the one
        // still pending.
        const vek::ScopeExit done([this] { m_refilling = false; });
        // A step asks for input when the stream has consumed all it had, so the space can be
        // overwritten from its start. A failed receive commits zero bytes.
        Outcome received = co_await Receive(tls->InputSpace(), token);
        tls->CommitInput(received.bytes);
        // Without a close_notify, anyone on the path may have cut the stream short.
        if (received.error == asio::error::eof)
            received.error = asio::ssl::error::stream_truncated;
        co_return received;
    }

    TcpSocket& m_owner;
    // Trades storage with the stream's output at each flush, so both buffers keep their capacity.
    TlsStream::Bytes m_sending;
    bool m_flushing = false;
    bool m_refilling = false;
};

TcpSocket::TcpSocket(vek::ITracer* tracer, tasks::Scheduler& scheduler)
    : m_tracer(vek::MakePrefixedTracer(tracer, vek::MakeInstanceTracerName("tcp", this))),
      m_scheduler(&scheduler),
      m_channel(std::make_unique<Channel>(*this, scheduler.GetIoContext())) {}

TcpSocket::~TcpSocket() {
    Close();
}

Async<> TcpSocket::AsyncConnect(const vek::network::IpEndpoint& endpoint, const CancellationToken& token) {
    VEK_TRACE_INFO(m_tracer) << "AsyncConnect " << endpoint;
    // Nothing resets m_closed, so a socket that has been closed cannot be connected again.
    if (token.IsCancellationRequested() || m_closed) {
        VEK_TRACE_INFO(m_tracer) << "AsyncConnect cancelled before start. Stop requested "
                                 << token.IsCancellationRequested() << " closed " << m_closed;
        VEK_THROW(vek::kOperationCancelled);
    }
    m_key.endpoint = endpoint;
    const tcp::endpoint target(ToAsio(endpoint), endpoint.port);
    const Outcome outcome = co_await m_channel->Connect(target, token);
    VEK_TRACE_INFO(m_tracer) << "AsyncConnect done " << outcome.error.value() << " : " << Describe(outcome.error)
                             << "; socket " << m_channel->socket.native_handle();
    FailOperation(outcome.error, token, "connect failed", kCouldntConnect);
    // Close can come from the holder, without the token, after the connect has succeeded but
    // before this coroutine resumes. The options would then be set on a closed descriptor.
    if (m_closed) {
        VEK_TRACE_INFO(m_tracer) << "socket was closed";
        VEK_THROW(vek::kOperationCancelled);
    }
    SetOptions();

    // Failing to learn the local address does not fail the connection; m_localEndpoint keeps its
    // default.
    error_code error;
    if (const tcp::endpoint local = m_channel->socket.local_endpoint(error); !error)
        m_localEndpoint = {.address = FromAsio(local.address()), .port = local.port()};
}

// The connection works without either option, so a failure is only traced. With no_delay, a short
// write does not wait for the acknowledgement of an earlier one.
void TcpSocket::SetOptions() {
    error_code error;
    if (m_channel->socket.set_option(tcp::socket::keep_alive(true), error))
        VEK_TRACE_WARNING(m_tracer) << "set_option failed for keep_alive " << error.message();
    if (m_channel->socket.set_option(tcp::no_delay(true), error))
        VEK_TRACE_WARNING(m_tracer) << "set_option failed for no_delay " << error.message();
}

// Sends nothing yet; the handshake does. Calling it again replaces the stream and its TLS state.
void TcpSocket::UpgradeToSsl(TlsTarget target, crypto::SslContextPtr context,
                             const std::function<void(SSL_CTX*)>& setUpContext,
                             const std::function<void(SSL*)>& setUpConnection) {
    VEK_TRACE_DEBUG(m_tracer) << "UpgradeToSsl ";
    // Cleared first and set last: when making the stream throws, IsSsl stays false and the key
    // names no TLS target.
    m_key.tls.reset();
    m_channel->tls.emplace(std::move(context), setUpContext, setUpConnection);
    m_key.tls = std::move(target);
}

// Requires UpgradeToSsl first, since the stream is used without a check.
Async<> TcpSocket::AsyncHandshake(const CancellationToken& token) {
    VEK_TRACE_DEBUG(m_tracer) << "AsyncHandshake ";
    if (token.IsCancellationRequested()) {
        VEK_TRACE_DEBUG(m_tracer) << "AsyncHandshake cancelled";
        VEK_THROW(vek::kOperationCancelled);
    }
    const Outcome outcome = co_await m_channel->Handshake(token);
    VEK_TRACE_DEBUG(m_tracer) << "AsyncHandshake done: " << Describe(outcome.error);
    // The verdict gives the trace the certificate problem behind a general handshake error. It
    // does not decide the outcome: a handshake without an error passes whatever the verdict.
    if (const long verdict = SSL_get_verify_result(m_channel->tls->Native()); outcome.error && verdict != X509_V_OK)
        VEK_TRACE_ERROR(m_tracer) << "SSL certificate problem: " << X509_verify_cert_error_string(verdict);
    FailOperation(outcome.error, token, "async handshake failed", kSslConnectError);
}

Async<std::size_t> TcpSocket::AsyncRead(std::span<std::uint8_t> buffer, const CancellationToken& token) {
    VEK_TRACE_DEBUG(m_tracer) << "AsyncRead condition";
    // Starts nothing and leaves the socket as it is, unlike a cancellation during the read.
    if (token.IsCancellationRequested()) {
        VEK_TRACE_DEBUG(m_tracer) << "AsyncRead cancelled";
        VEK_THROW(vek::kOperationCancelled);
    }
    const Outcome outcome = co_await m_channel->Read(buffer, token);
    VEK_TRACE_DEBUG(m_tracer) << "AsyncRead done: " << Describe(outcome.error) << ' ' << outcome.bytes;
    FailOperation(outcome.error, token, "read failed", kUnexpectedNetworkError);
    co_return outcome.bytes;
}

Async<> TcpSocket::AsyncWrite(vek::bytes_view_t bytes, const CancellationToken& token) {
    VEK_TRACE_DEBUG(m_tracer) << "AsyncWrite " << bytes.size();
    if (token.IsCancellationRequested()) {
        VEK_TRACE_DEBUG(m_tracer) << "AsyncWrite cancelled";
        VEK_THROW(vek::kOperationCancelled);
    }
    const Outcome outcome = co_await m_channel->Write(bytes, token);
    // The count reaches the trace alone. After a failure the caller cannot tell how much was sent,
    // so the write cannot be resumed.
    VEK_TRACE_DEBUG(m_tracer) << "AsyncWrite done: " << Describe(outcome.error) << ' ' << outcome.bytes;
    FailOperation(outcome.error, token, "write failed", kUnexpectedNetworkError);
}

void TcpSocket::Close() noexcept {
    // Set even when the socket was never opened, so that a later AsyncConnect refuses to start.
    m_keepAlive = false;
    m_closed = true;
    tcp::socket& socket = m_channel->socket;
    if (!socket.is_open()) {
        VEK_TRACE_DEBUG(m_tracer) << "Close on non-opened socket";
        return;
    }
    VEK_TRACE_INFO(m_tracer) << "Close " << socket.native_handle();
    error_code ignored;
    // Errors are ignored, as the peer may already have gone. Pending operations do not end inside
    // close; their handlers run later from the io_context.
    socket.shutdown(tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
}

// False without TLS, where unread bytes stay in the kernel and are found by the peek in IsQuiet.
bool TcpSocket::HasBufferedInput() const noexcept {
    return m_channel->tls && m_channel->tls->HasUnreadInput();
}

bool TcpSocket::IsQuiet() const noexcept {
    if (m_closed || HasBufferedInput())
        return false;
    // Asynchronous operations do not heed this mode; it only keeps the peek from waiting. It is set once: a pooled
    // connection is checked before each request.
    tcp::socket& socket = m_channel->socket;
    error_code error;
    std::uint8_t byte = 0;
    if (!socket.non_blocking())
        socket.non_blocking(true, error);
    if (!error)
        socket.receive(asio::buffer(&byte, 1), tcp::socket::message_peek, error);
    // A waiting byte leaves no error, and a closed or reset connection gives another one; both
    // count as not quiet, as does a failure to set the mode. Under TLS the peek sees encrypted
    // bytes, so any record counts.
    return error == asio::error::would_block;
}

vek::string_view_t TcpSocket::GetAlpnProtocol() const noexcept {
    const unsigned char* name = nullptr;
    unsigned size = 0;
    if (m_channel->tls)
        SSL_get0_alpn_selected(m_channel->tls->Native(), &name, &size);
    // The name is not null-terminated and belongs to the SSL object, so the view is good only
    // while the stream lives. Without a selection the size is 0.
    return vek::AsText({name, size});
}

}  // namespace wirehub::http::engine
