#pragma once

#include <openssl/types.h>
#include <vek/implements.h>
#include <vek/thread_pool.h>
#include <wirehub/http_client_config.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <unordered_map>

#include "http/curl/curl_handles.h"
#include "http/curl/processor/connection_sockets.h"
#include "http/curl/processor/easy_handle_pool.h"
#include "http/curl/processor/transfer_outcome.h"
#include "vek/object/services.h"
#include "vek/security/scoped_impersonator.h"

namespace wirehub::http_client {

/// A request as the processor sees it. Called on the processing thread.
struct IAsyncHttpRequestProcessorCallback : vek::Interface<0x2e37edde> {
    /// Ends every registration, exactly once. The easy handle is the request's again.
    virtual void OnStopRequestTransfer(CURLcode code) noexcept = 0;
    virtual void Registered() noexcept = 0;
    virtual bool NeedImpersonation() noexcept = 0;
};

/// Owns a multi handle and drives its transfers on the thread that calls Run: the processing thread. No other thread
/// touches that handle or a registered easy handle; they queue tasks. The operations that do so throw after Stop.
class AsyncHttpRequestProcessor final : public vek::Implements<vek::IThreadPoolTask> {
public:
    using Request = vek::objptr_t<IAsyncHttpRequestProcessorCallback>;

    /// Throws 0x80000042 when libcurl refuses the limit of connections.
    AsyncHttpRequestProcessor(vek::IServiceLocator* locator, ImpersonationStrategy strategy,
                              std::uint32_t maximumConnections = kUnlimitedConnections);
    ~AsyncHttpRequestProcessor() override;

    /// The transfer goes to libcurl once `pause` is over. Meanwhile it counts as registered, and ends when cancelled.
    void RegisterRequest(CURL* easy, Request request, std::chrono::milliseconds pause = {});

    /// Does nothing to a request that has no transfer by then.
    void CancelRequest(Request request);

    /// On the processing thread, before a transfer sends its request: whether it may go on the connection that
    /// libcurl has put it on. A TLS connection that does not multiplex takes one transfer at a time: while it carries
    /// another the answer is no, and otherwise this transfer is recorded as its user.
    ///
    /// libcurl 7.88 asks a host's bundle of connections, and not the connection, whether a busy one may take another
    /// transfer, and the bundle says yes once any of its connections speaks HTTP/2. A transfer that wants HTTP/2 may
    /// then be queued on an HTTP/1.1 connection behind the whole of another's response.
    ///
    /// Each such connection is known by the last transfer that was let onto it, so that the answer costs the same
    /// however many transfers run.
    bool AdmitToConnection(CURL* easy) noexcept;

    /// On the processing thread, before a transfer sends its request over a connection that it has made.
    void NoteNewConnection(curl_socket_t socket, const ConnectionEnds& ends);

    /// The socket of a connection that an earlier transfer made, or CURL_SOCKET_BAD.
    curl_socket_t SocketOf(const ConnectionEnds& ends) const noexcept { return m_sockets.Find(ends); }

    /// On the processing thread, when a connection without TLS is upgraded to HTTP/2.
    void NoteMultiplexing(curl_socket_t socket) noexcept { m_sockets.NoteMultiplexing(socket); }

    /// On the processing thread, before a transfer sends its request over a connection that an earlier transfer used
    /// and that carries one transfer at a time: whether bytes wait on it, in OpenSSL or in its socket, that nobody has
    /// asked for. They would be taken for the answer to this request. libcurl 7.88 asks only the socket of a TLS
    /// connection whether it is still there, and takes bytes waiting in it for a yes. `socket` is that of SocketOf.
    bool HoldsUnreadInput(CURL* easy, curl_socket_t socket) const noexcept;

    /// Handles for an attempt, with an easy handle that an earlier attempt has left when there is one.
    CurlHandles NewHandles() { return m_handlePool.Take(); }

    /// Ends the handles of an attempt whose transfer is over, and keeps its easy handle for another: on the processing
    /// thread while it is awake, in its next turn once the turn's requests have gone out, or before it sleeps;
    /// otherwise at once, on the caller's thread.
    ///
    /// libcurl makes most of what a handle holds while the handle is transferring. Freed on another thread, that
    /// memory goes back to the processing thread's heap under its lock, and every thread of the pool would queue
    /// there; a thread that sleeps is not using its heap. The handles neither wake the processing thread nor give it
    /// a turn of its own. A stopped processor destroys them at once.
    void Retire(CurlHandles handles) noexcept;

    /// From a transfer's callback: libcurl holds more of what it has received for the transfer than it has handed
    /// over, and comes back for it only when a socket is ready or a time-out is due. The thread performs again
    /// before it waits.
    void PerformAgain() noexcept { m_performAgain = true; }

    /// From a transfer's callback: the transfer must be looked at again by then, though no socket be ready. Holds
    /// for the thread's present turn; each turn asks anew.
    void ComeBackBy(std::chrono::steady_clock::time_point due) noexcept { m_comeBackBy = std::min(m_comeBackBy, due); }

    /// Runs `call` on the processing thread once `due` has come, unless the processor stops first. It must not throw.
    /// For the time-outs of what a request waits for outside a transfer: the thread may otherwise sleep past them.
    void CallAt(std::chrono::steady_clock::time_point due, std::function<void()> call);

    /// Makes Run cancel what is left and return.
    void Stop() noexcept;
    bool Run() override;

private:
    /// How the processing thread waits, and so how it must be woken.
    enum class Waiting { kNo, kForEvent, kInPoll };

    struct Finished {
        IAsyncHttpRequestProcessorCallback* request;
        CURLcode code;
    };

    struct Transfer {
        CURL* easy;
        Request request;
        bool impersonated;
        const SSL* connection = nullptr;  ///< The one that this transfer was let onto, while it is its user.
        /// Until it looks up a name, opens a socket or is let onto a connection, the transfer may be waiting for
        /// another's connection to learn whether it multiplexes.
        bool started = false;
        std::uint64_t registration = 0;  ///< Tells it from a later transfer of the same request.
    };

    /// A transfer that has not started by then is made to connect on its own.
    struct WaitForConnection {
        IAsyncHttpRequestProcessorCallback* request;
        std::uint64_t registration;
        std::chrono::steady_clock::time_point until;
    };

    struct TimedCall {
        std::chrono::steady_clock::time_point due;
        std::function<void()> call;
    };

    void SetMaxTotalConnections(std::uint32_t limit);
    void AddTask(std::function<void()> task);
    void WakeUp() noexcept;
    void WakeUpPoll() noexcept;

    // The rest runs on the processing thread.
    bool WaitForWork();
    void ProcessTasks() noexcept;
    void PerformAndDispatch() noexcept;
    void DestroyRetired() noexcept;
    /// Releases the lock, which holds `m_mutex`.
    void DestroyRetired(std::unique_lock<std::mutex>& lock) noexcept;
    void Poll() noexcept;
    bool FallAsleep() noexcept;
    void AwakeAgain() noexcept;
    void AddTransfer(CURL* easy, const Request& request, std::chrono::steady_clock::time_point due) noexcept;
    /// Hands a registered transfer to libcurl.
    void StartTransfer(Transfer& transfer) noexcept;
    /// Starts a transfer whose pause is over, unless it has ended meanwhile.
    void StartPausedTransfer(IAsyncHttpRequestProcessorCallback* request, std::uint64_t registration) noexcept;
    void KeepRoomForConnections() noexcept;
    /// Ends the transfer when libcurl refuses it.
    bool AddToMulti(CURL* easy, IAsyncHttpRequestProcessorCallback* request) noexcept;
    void EndTransfer(IAsyncHttpRequestProcessorCallback* request, CURLcode code) noexcept;
    void EndWaitsForConnections() noexcept;
    void RunDueCalls() noexcept;
    static int OnResolverStart(void* resolver, void* reserved, void* transfer) noexcept;
    static int OnSocketOpened(void* transfer, curl_socket_t socket, curlsocktype purpose) noexcept;
    void LeaveConnection(Transfer& transfer) noexcept;
    void ImpersonateIfNeeded() noexcept;

    const vek::ServiceLocatorHolder m_services;
    vek::ITracer* const m_tracer = m_services.Tracer();
    const bool m_wakeupDisabled;
    vek::security::ImpersonationProviders m_impersonationProviders;
    vek::security::SecurityContext m_securityContext;

    std::mutex m_mutex;  ///< Guards the next five. The processing thread uses the multi handle without it.
    std::vector<std::function<void()>> m_tasks;
    std::vector<CurlHandles> m_retired;
    EasyHandlePool m_handlePool;
    bool m_stopped = false;
    Waiting m_waiting = Waiting::kNo;
    CurlMulti m_multi{curl_multi_init()};
    std::condition_variable m_workArrived;
    std::atomic<bool> m_hasWork = false;  ///< A hint for the processing thread, which looks for work without the lock.

    std::unordered_map<IAsyncHttpRequestProcessorCallback*, Transfer> m_transfers;
    std::unordered_map<const SSL*, CURL*> m_connectionUsers;  ///< TLS connections that do not multiplex.
    ConnectionSockets m_sockets;
    std::vector<Finished> m_finished;        ///< Kept for the next turn, to keep its storage.
    std::vector<WaitForConnection> m_waits;  ///< In the order of registration.
    /// The earliest first. Each call comes in a list of its own, made by the thread that asks for it, so that taking
    /// it in cannot fail here.
    std::list<TimedCall> m_calls;
    std::optional<vek::security::ScopedImpersonator> m_impersonator;
    std::uint32_t m_impersonatedTransfers = 0;
    long m_cachedConnections = 0;
    std::uint64_t m_registrations = 0;
    bool m_impersonating = false;
    bool m_performAgain = false;
    std::chrono::steady_clock::time_point m_comeBackBy = std::chrono::steady_clock::time_point::max();
    bool m_identityIsStale = true;  ///< The host's user may have changed while there was nothing to do.
};

}  // namespace wirehub::http_client
