#include "http/engine/http2/http2_router.h"

// clang-format off
#include <utility>
#include <boost/asio/error.hpp>
// clang-format on

#include "crypto/trace.h"
#include "http/engine/network_error.h"
#include "tasks/task.h"
#include "tasks/timer.h"
#include "vek/error/check.h"
#include "vek/error/guard.h"
#include "vek/scope_exit.h"
#include "vek/trace/prefixed_tracer.h"

namespace wirehub::http::engine {

using tasks::Async;
using vek::CancellationToken;

Http2Router::Http2Router(vek::ITracer* tracer, tasks::Scheduler& scheduler, vek::string_view_t host, std::uint16_t port,
                         std::uint32_t receiveChunkSize)
    : m_prefixedTracer(vek::MakePrefixedTracer(tracer, vek::MakeInstanceTracerName("http2d", this))),
      m_tracer(m_prefixedTracer.get()),
      m_scheduler(&scheduler),
      m_receiveChunkSize(receiveChunkSize),
      m_multiplexer(m_tracer) {
    VEK_TRACE_INFO(m_tracer) << "Http2Router for " << host << ':' << port;
}

Http2Router::~Http2Router() {
    VEK_TRACE_INFO(m_tracer) << "~Http2Router {";
    m_connection = nullptr;
    VEK_TRACE_INFO(m_tracer) << "~Http2Router }";
}

pplx::task<bool> Http2Router::WhenConnectionDecided() const {
    return pplx::task<bool>(m_connectionDecided, m_scheduler->GetScheduler());
}

void Http2Router::SetConnection(vek::objptr_t<TcpSocket> connection, tasks::TimeoutMs watchdogPeriod) {
    VEK_TRACE_INFO(m_tracer) << "SetConnection " << connection.get();
    // A router closed meanwhile lets go of the connection at once, not when it is itself released.
    VEK_REQUIRE(IsPending(), m_status);
    m_connection = std::move(connection);
    RunTask(shared_from_this(), ReadAllPendingData());
    m_status = vek::kOk;
    m_connectionDecided.set(true);
    StartWatchdog(watchdogPeriod);
}

void Http2Router::Http2ConnectionIsNotSupported() {
    VEK_TRACE_WARNING(m_tracer) << "Http2ConnectionIsNotSupported";
    m_status = vek::kNotSupported;
    m_connectionDecided.set(false);
}

void Http2Router::OnSessionError(const Http2Failure& failure) {
    VEK_TRACE_ERROR(m_tracer) << "OnSessionError " << MakeHttpResultFormatter(failure.result);
    EndSession(failure);
}

Async<> Http2Router::CloseHttp2Session() {
    VEK_TRACE_INFO(m_tracer) << "CloseHttp2Session";
    EndSession(vek::kOperationCancelled);
    const CancellationToken never;
    while (m_runningTasks != 0)
        co_await m_taskEnded.Wait(*m_scheduler, never);
}

void Http2Router::Abandon() noexcept {
    vek::Guard(m_tracer, [&] { EndSession(vek::kOperationCancelled); });
}

bool Http2Router::EndDrainedSession() {
    if (!IsDraining() || m_multiplexer.WantsRead())
        return false;
    // Both pumps come here as they end; the first one ends the session.
    if (!m_token.IsCancellationRequested()) {
        VEK_TRACE_INFO(m_tracer) << "The last stream has ended after GOAWAY";
        EndSession(vek::kUnexpected);
    }
    return true;
}

void Http2Router::EndSession(const Http2Failure& failure) {
    if (!m_cancellation.RequestCancel())
        return;
    m_status = failure.result;
    if (m_connection)
        m_connection->Close();
    m_connectionDecided.set(true);
    // The read pump wakes them as it ends.
    m_multiplexer.FailStreams(failure);
}

Http2StreamRecord& Http2Router::SubmitRequest(const RequestFields& fields, IHttp2StreamCallbacks& callbacks) {
    VEK_CHECK_RESULT(m_status);
    if (IsDraining())
        m_multiplexer.Refusal(vek::kUnexpected).Throw();
    return m_multiplexer.SubmitRequest(fields, callbacks);
}

void Http2Router::WriteRequestHttpHeaders(Stream& stream, bool hasBody) {
    VEK_TRACE_INFO(m_tracer) << "WriteRequestHttpHeaders for stream [" << stream.id << "]";
    if (!hasBody)
        m_multiplexer.EndRequestWithoutBody(stream);
    StartWriteTask();
}

Async<> Http2Router::WriteHttpRequestBody(Stream& stream, vek::bytes_view_t piece, bool isLast,
                                          const CancellationToken& token) {
    VEK_TRACE_INFO(m_tracer) << "WriteHttpRequestBody for stream [" << stream.id << "] of size " << piece.size()
                             << " isLast " << isLast;
    VEK_REQUIRE(!token.IsCancellationRequested(), vek::kOperationCancelled);
    if (!stream.endStreamReceived) {
        const vek::ScopeExit withdraw([&stream] { stream.pendingWrite.reset(); });
        m_multiplexer.OfferBodyPiece(stream, piece, isLast);
        StartWriteTask();
        while (stream.pendingWrite && !stream.endStreamReceived && !m_multiplexer.IsAnswerHeldBack(stream))
            co_await WaitForChange(stream, token);
        if (!stream.pendingWrite)
            co_return;
    }
    // The server answers before it has the whole request, which may wait for a window that it will never open (RFC
    // 9113, 8.1). As a connection closed for reading would: the rest of the body need not even be read.
    if (!stream.endStreamReceived) {
        // Its answer fills its window, and comes on only as it is read. ReadResponseHttpBody reads it, and ends the
        // request's side of the stream as below once it is whole.
        throw BoostErrorCodeException(boost::asio::error::broken_pipe,
                                      "The server answers, and takes no more until its answer is read");
    }
    m_multiplexer.EndUpload(stream);
    StartWriteTask();
    throw BoostErrorCodeException(boost::asio::error::broken_pipe, "The server has answered and takes no more");
}

Async<> Http2Router::ReadReaponseHttpHeaders(Stream& stream, const CancellationToken& token) {
    VEK_TRACE_INFO(m_tracer) << "ReadReaponseHttpHeaders for stream [" << stream.id << "]";
    while (!stream.headersReceived)
        co_await WaitForChange(stream, token);
}

Async<> Http2Router::ReadResponseHttpBody(Stream& stream, const CancellationToken& token, tasks::TimeoutMs timeout) {
    VEK_TRACE_INFO(m_tracer) << "ReadResponseHttpBody for stream [" << stream.id << "]";
    while (!stream.endStreamReceived || !stream.received.empty()) {
        if (stream.received.empty()) {
            StartWatchdog(timeout);
            stream.slowTransferTimeout = timeout;
            stream.lastRead = tasks::Clock::now();
            co_await WaitForChange(stream, token);
            stream.slowTransferTimeout.reset();
            continue;
        }
        Stream::Blocks taken = m_multiplexer.TakeReceived(stream);
        if (m_multiplexer.WantsWrite())
            StartWriteTask();
        co_await stream.callbacks.OnDataChunkReceive(taken.front());
        m_multiplexer.Recycle(std::move(taken));
    }
    // After an answer that came before the whole request.
    m_multiplexer.EndUpload(stream);
    StartWriteTask();
}

Async<> Http2Router::ReadAndIgnoreResponseBody(Stream& stream, const CancellationToken& token) {
    VEK_TRACE_INFO(m_tracer) << "ReadAndIgnoreResponseBody for stream [" << stream.id << "]";
    m_multiplexer.IgnoreBody(stream);
    StartWriteTask();
    while (!stream.endStreamReceived && !stream.ignoredBodyLeft)
        co_await WaitForChange(stream, token);
}

void Http2Router::StreamDone(Stream& stream) noexcept {
    VEK_TRACE_INFO(m_tracer) << "StreamDone " << stream.id;
    m_multiplexer.RemoveStream(stream);
    StartWriteTask();
}

Async<> Http2Router::WaitForChange(Stream& stream, const CancellationToken& token) {
    if (stream.failure)
        stream.failure->Throw();
    stream.awaited = true;
    try {
        co_await stream.changed.Wait(*m_scheduler, token);
    } catch (...) {
        CancelStream(stream);
        throw;
    }
}

void Http2Router::CancelStream(Stream& stream, vek::result_t why) {
    m_multiplexer.CancelStream(stream, why);
    StartWriteTask();
}

tasks::Detached Http2Router::RunTask(std::shared_ptr<Http2Router> self, Async<> task) {
    ++self->m_runningTasks;
    try {
        // Going behind the queued work lets the requests of one turn share a write.
        co_await tasks::ResumeOn(self->m_scheduler->GetScheduler());
        co_await task;
    } catch (...) {
        vek::Guard(self->m_tracer, [&] { self->OnTaskFailed(); });
    }
    self->m_multiplexer.WakeStreams();
    --self->m_runningTasks;
    self->m_taskEnded.Set();
}

void Http2Router::OnTaskFailed() {
    if (m_token.IsCancellationRequested()) {
        VEK_TRACE_INFO(m_tracer) << "Cancelled";
        return;
    }
    Http2Failure failure(vek::ManageException(m_tracer), 0, {}, ThrowSite());
    try {
        throw;
    } catch (const BoostErrorCodeException& cause) {
        failure.boostError = cause.ErrorCode();
    } catch (const NgHttpErrorCodeException& cause) {
        failure.ngError = cause.ErrorCode();
    } catch (...) {
    }
    OnSessionError(failure);
}

void Http2Router::StartWriteTask() noexcept {
    if (m_writeTaskRunning) {
        VEK_TRACE_DEBUG(m_tracer) << "Write task is running already";
    } else if (m_token.IsCancellationRequested()) {
        VEK_TRACE_INFO(m_tracer) << "Write task is not started: m_stopping is set";
    } else if (!m_multiplexer.WantsWrite()) {
        VEK_TRACE_DEBUG(m_tracer) << "Write task is not started: nghttp2_session_want_write = 0";
    } else {
        try {
            RunTask(shared_from_this(), WriteAllPendingData());
            m_writeTaskRunning = true;
        } catch (...) {
            vek::Guard(m_tracer, [&] { OnTaskFailed(); });
        }
    }
}

Async<> Http2Router::WriteAllPendingData() {
    VEK_TRACE_DEBUG(m_tracer) << "WriteAllPendingData started";
    while (m_multiplexer.WantsWrite() && !m_token.IsCancellationRequested()) {
        m_multiplexer.TakeOutput(m_sendBuffer);
        m_multiplexer.WakeStreams();
        if (m_sendBuffer.empty())
            VEK_TRACE_INFO(m_tracer) << "WriteData: no data to send";
        else
            co_await m_connection->AsyncWrite(m_sendBuffer, m_token);
        VEK_TRACE_DEBUG(m_tracer) << "nghttp2_session_want_write: " << m_multiplexer.WantsWrite() << " writed "
                                  << m_sendBuffer.size();
    }
    VEK_TRACE_DEBUG(m_tracer) << "WriteAllPendingData ended";
    m_writeTaskRunning = false;
    // The library has answered a breach of the protocol with a GOAWAY of its own.
    if (!m_multiplexer.WantsRead() && !EndDrainedSession())
        throw NgHttpErrorCodeException(vek::kUnexpected, NGHTTP2_PROTOCOL_ERROR);
}

Async<> Http2Router::ReadAllPendingData() {
    VEK_TRACE_INFO(m_tracer) << "ReadAllPendingData started";
    const auto storage = std::make_unique_for_overwrite<std::uint8_t[]>(m_receiveChunkSize);
    const std::span<std::uint8_t> buffer(storage.get(), m_receiveChunkSize);
    // It reads on an idle connection too, and so learns at once that the server has left.
    while (m_multiplexer.WantsRead()) {
        StartWriteTask();
        VEK_TRACE_DEBUG(m_tracer) << "ReadAllPendingData iteration";
        const std::size_t count = co_await m_connection->AsyncRead(buffer, m_token);
        m_multiplexer.FeedParser(buffer.first(count));
        m_multiplexer.WakeStreams();
    }
    VEK_TRACE_DEBUG(m_tracer) << "ReadAllPendingData: want read: false";
    if (EndDrainedSession())
        co_return;
    throw NgHttpErrorCodeException(vek::kUnexpected, NGHTTP2_PROTOCOL_ERROR);
}

void Http2Router::StartWatchdog(tasks::TimeoutMs period) {
    // It keeps pace with the least patient request, which need not be the one that connected.
    if (!period || (m_watchdogPeriod && *m_watchdogPeriod <= *period))
        return;
    std::exchange(m_watchdog, vek::CancellationSource(m_token)).RequestCancel();
    RunTask(shared_from_this(), RunWatchdog(*period, m_watchdog.GetToken()));
    m_watchdogPeriod = period;
}

Async<> Http2Router::RunWatchdog(std::uint64_t timeout, CancellationToken token) {
    // A stall ends within its time-out and one tick, as on HTTP/1.1 within the time-out alone, not twice as late.
    constexpr std::uint64_t kTicksPerTimeout = 10;
    constexpr std::uint64_t kShortestTickMs = 10;
    constexpr std::uint64_t kLongestTickMs = 1000;
    const std::uint64_t tick = std::clamp(timeout / kTicksPerTimeout, kShortestTickMs, kLongestTickMs);
    const pplx::task<vek::result_t> timer = tasks::CreateWatchdogTimer(
        m_tracer.get(), *m_scheduler, tick, [this] { OnWatchDogFired(); }, token);
    co_await tasks::Await(timer, m_scheduler->GetScheduler());
}

void Http2Router::OnWatchDogFired() {
    constexpr std::uint64_t kSecondMs = 1000;
    VEK_TRACE_DEBUG(m_tracer) << "OnWatchDogFired";
    for (auto& [id, stream] : m_multiplexer.AllStreams()) {
        const std::uint64_t elapsed = tasks::ElapsedMs(stream.lastRead);
        if (!stream.slowTransferTimeout || elapsed <= *stream.slowTransferTimeout)
            continue;
        VEK_TRACE_INFO(m_tracer) << "Slow transfer is detected for stream [" << id << "]: no read last "
                                 << elapsed / kSecondMs << " s / timeout " << *stream.slowTransferTimeout / kSecondMs
                                 << " s";
        CancelStream(stream, vek::kOperationTimeout);
    }
    m_multiplexer.WakeStreams();
}

}  // namespace wirehub::http::engine
