#pragma once

#include <vek/pplx.h>

#include "http/engine/connection/tcp_socket.h"
#include "http/engine/http2/http2_multiplexer.h"

namespace wirehub::http::engine {

/// One HTTP/2 connection, shared by the requests to its server. It starts out pending; the request that made it either
/// gives it a connection or reports why there is none.
///
/// Two pumps move the bytes and a watchdog looks for stalled bodies. Each keeps the router alive until it has ended, so
/// the owner calls CloseHttp2Session before letting go. Everything runs on the scheduler's thread.
class Http2Router : public std::enable_shared_from_this<Http2Router> {
public:
    using Stream = Http2StreamRecord;

    Http2Router(vek::ITracer* tracer, tasks::Scheduler& scheduler, vek::string_view_t host, std::uint16_t port,
                std::uint32_t receiveChunkSize);
    ~Http2Router();

    /// kNotInitialized while pending, kOk while connected, kNotSupported, or what has ended the session.
    vek::result_t Status() const noexcept { return m_status; }
    bool IsPending() const noexcept { return m_status == vek::kNotInitialized; }

    /// The server has said that it takes no new stream; those it has taken go on.
    bool IsDraining() const noexcept { return m_multiplexer.IsDraining(); }

    /// Ends when the router is no longer pending; false when the server does not speak HTTP/2.
    pplx::task<bool> WhenConnectionDecided() const;

    void SetConnection(vek::objptr_t<TcpSocket> connection, tasks::TimeoutMs watchdogPeriod);
    void Http2ConnectionIsNotSupported();
    void OnSessionError(const Http2Failure& failure);

    /// Ends when the pumps and the watchdog have.
    tasks::Async<> CloseHttp2Session();
    /// Ends the session without waiting for its tasks, which end with its connection: for a close that cannot be
    /// awaited.
    void Abandon() noexcept;

    const vek::network::IpEndpoint& GetRemoteEndpoint() const noexcept { return m_connection->GetRemoteEndpoint(); }

    // The steps of one stream, one at a time. Cancelling `token` resets that stream only.

    Stream& SubmitRequest(const RequestFields& fields, IHttp2StreamCallbacks& callbacks);

    /// Without a body, an empty DATA frame ends the request.
    void WriteRequestHttpHeaders(Stream& stream, bool hasBody);

    /// Throws a BoostErrorCodeException that IsSendingCut when the server has answered and wants no more, or when its
    /// answer waits to be read before it takes more. The rest of such an answer is read as usual.
    tasks::Async<> WriteHttpRequestBody(Stream& stream, vek::bytes_view_t piece, bool isLast,
                                        const vek::CancellationToken& token);
    tasks::Async<> ReadReaponseHttpHeaders(Stream& stream, const vek::CancellationToken& token);

    /// A server that is silent for longer than `timeout` fails it with kOperationTimeout, within a tenth of it more.
    tasks::Async<> ReadResponseHttpBody(Stream& stream, const vek::CancellationToken& token, tasks::TimeoutMs timeout);
    tasks::Async<> ReadAndIgnoreResponseBody(Stream& stream, const vek::CancellationToken& token);
    void StreamDone(Stream& stream) noexcept;

private:
    /// Runs a pump or the watchdog, whose failure is the session's.
    static tasks::Detached RunTask(std::shared_ptr<Http2Router> self, tasks::Async<> task);

    void StartWriteTask() noexcept;
    tasks::Async<> WriteAllPendingData();
    tasks::Async<> ReadAllPendingData();
    void OnTaskFailed();
    void EndSession(const Http2Failure& failure);

    /// After a GOAWAY, once the last stream has ended: the server closes the connection, which is no failure.
    bool EndDrainedSession();

    void StartWatchdog(tasks::TimeoutMs period);
    tasks::Async<> RunWatchdog(std::uint64_t timeout, vek::CancellationToken token);
    void OnWatchDogFired();

    /// Throws the stream's failure.
    tasks::Async<> WaitForChange(Stream& stream, const vek::CancellationToken& token);

    /// Resets the stream at once, and fails it with `why`.
    void CancelStream(Stream& stream, vek::result_t why = vek::kOperationCancelled);

    const vek::objptr_t<vek::ITracer> m_prefixedTracer;
    /// The same tracer, for the records of every frame and stream, at levels that are mostly off.
    const vek::TracerRef m_tracer;
    const vek::objptr_t<tasks::Scheduler> m_scheduler;
    const std::uint32_t m_receiveChunkSize;
    Http2Multiplexer m_multiplexer;

    vek::objptr_t<TcpSocket> m_connection;
    vek::result_t m_status = vek::kNotInitialized;
    const pplx::task_completion_event<bool> m_connectionDecided;

    /// Cancelled when the session ends.
    const vek::CancellationSource m_cancellation;
    const vek::CancellationToken m_token = m_cancellation.GetToken();

    std::vector<std::uint8_t> m_sendBuffer;
    bool m_writeTaskRunning = false;
    std::size_t m_runningTasks = 0;
    tasks::Signal m_taskEnded;

    tasks::TimeoutMs m_watchdogPeriod;
    vek::CancellationSource m_watchdog;
};

}  // namespace wirehub::http::engine
