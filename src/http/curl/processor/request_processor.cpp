#include "http/curl/processor/request_processor.h"

#include <wirehub/network_info.h>

#include <algorithm>
#include <thread>

#include "features/http_features.h"
#include "http/curl/processor/tick_meter.h"
#include "tasks/linger.h"
#include "vek/error/check.h"
#include "vek/error/guard.h"
#include "vek/security/impersonation.h"
#include "vek/system/stopwatch.h"

namespace wirehub::http_client {
namespace {

constexpr long kCachedConnectionsPerTransfer = 4;
constexpr int kPollMs = 1000;
constexpr int kPollWithoutWakeupMs = 100;
constexpr std::chrono::milliseconds kRestAfterFailedPoll{50};
/// Between the end of one transfer and the registration of the next in a series lie two hops through the host's pool,
/// and between a request and its answer from a server on the same host about 90 us: longer than the common linger.
constexpr std::chrono::microseconds kLingerBetweenTransfers{200};
/// How long a transfer that offers HTTP/2 waits for the connection that another is opening to the same server, which
/// it shares if that one multiplexes: about a handshake on a distant network. libcurl counts no time-out for the
/// wait, and after a connection that failed lets the next transfer lead, so that a server that never answers would
/// hold each waiting transfer for the time-outs of all that waited before it.
constexpr std::chrono::milliseconds kLongestWaitForConnection{250};

/// Rounded up, so that the time has come when the wait ends.
int MillisecondsUntil(std::chrono::steady_clock::time_point due) noexcept {
    using namespace std::chrono;
    const auto left = due - steady_clock::now();
    return left <= steady_clock::duration::zero() ? 0
           : left >= milliseconds(kPollMs)        ? kPollMs
                                                  : static_cast<int>(ceil<milliseconds>(left).count());
}

}  // namespace

AsyncHttpRequestProcessor::AsyncHttpRequestProcessor(vek::IServiceLocator* locator, ImpersonationStrategy strategy,
                                                     std::uint32_t maximumConnections)
    : m_services(locator),
      m_wakeupDisabled(features::IsFeatureEnabled(locator, m_tracer, features::kCurlDisableWakeup)) {
    VEK_TRACE_INFO(m_tracer) << kTag << "AsyncHttpRequestProcessor " << this << " impersonationStrategy: " << strategy
                             << "; maxConnections " << maximumConnections << " networkInformationProvider "
                             << vek::TryGetInterface<INetworkInfoProvider>(locator).get();
    VEK_TRACE_INFO(m_tracer) << kTag << "CurlDisableWakeup " << (m_wakeupDisabled ? "true" : "false");
    const bool hasProvider = vek::Succeeded(m_impersonationProviders.QueryFromLocator(locator));
    VEK_TRACE_NOTICE(m_tracer) << kTag << "Token provider is " << (hasProvider ? "available" : "not available");
    if (strategy == ImpersonationStrategy::kAsCurrentThreadUser) {
        m_securityContext = vek::security::GetCurrentThreadEffectiveSecurityContext();
        VEK_TRACE_NOTICE(m_tracer)
            << kTag << "proxy_authorization::AsCurrentThreadUser: GetCurrentThreadEffectiveSecurityContext succeeded";
    }
    VEK_CHECK(m_multi, "curl_multi_init failed");
    // Before the processing thread starts, which alone uses the multi handle from then on.
    if (maximumConnections != kUnlimitedConnections)
        SetMaxTotalConnections(maximumConnections);
}

AsyncHttpRequestProcessor::~AsyncHttpRequestProcessor() {
    VEK_TRACE_INFO(m_tracer) << kTag << "~AsyncHttpRequestProcessor " << this;
}

void AsyncHttpRequestProcessor::RegisterRequest(CURL* easy, Request request, std::chrono::milliseconds pause) {
    VEK_TRACE_DEBUG(m_tracer) << kTag << "RegisterRequest: " << easy << " for " << request.get();
    const auto due = std::chrono::steady_clock::now() + pause;
    AddTask([this, easy, request = std::move(request), due] { AddTransfer(easy, request, due); });
}

// The task names the request and not its easy handle, whose address may belong to another request by then.
void AsyncHttpRequestProcessor::CancelRequest(Request request) {
    VEK_TRACE_DEBUG(m_tracer) << kTag << "CancelRequest: " << request.get();
    AddTask([this, request = std::move(request)] {
        VEK_TRACE_INFO(m_tracer) << kTag << " CancelRequest " << request.get();
        EndTransfer(request.get(), kCurlCancelled);
    });
}

void AsyncHttpRequestProcessor::SetMaxTotalConnections(std::uint32_t limit) {
    VEK_TRACE_INFO(m_tracer) << kTag << "Setting CURLMOPT_MAX_TOTAL_CONNECTIONS to: " << limit;
    const CURLMcode code = curl_multi_setopt(m_multi.get(), CURLMOPT_MAX_TOTAL_CONNECTIONS, long{limit});
    VEK_REQUIRE(code == CURLM_OK, vek::kNotSupported, "Can't set CURLMOPT_MAX_TOTAL_CONNECTIONS ", code);
}

void AsyncHttpRequestProcessor::Retire(CurlHandles handles) noexcept {
    {
        // Handles that are not taken are destroyed on return, after the lock.
        const std::lock_guard lock(m_mutex);
        if (m_stopped)
            return;
        // A thread that sleeps is not using its heap, and is not woken for this. One that is awake ends the handles
        // in its next turn or before it sleeps, whichever comes first; they make no turn of their own, which the tick
        // meter would count.
        try {
            if (m_waiting == Waiting::kNo) {
                m_retired.push_back(std::move(handles));
                return;
            }
        } catch (const std::bad_alloc&) {
        }
    }
    m_handlePool.Give(std::move(handles));
}

void AsyncHttpRequestProcessor::Stop() noexcept {
    const std::lock_guard lock(m_mutex);
    m_stopped = true;
    m_hasWork.store(true, std::memory_order_relaxed);
    WakeUp();
}

void AsyncHttpRequestProcessor::AddTask(std::function<void()> task) {
    Waiting waiting = Waiting::kNo;
    {
        const std::lock_guard lock(m_mutex);
        VEK_CHECK(!m_stopped, "The processor is stopped");
        m_tasks.push_back(std::move(task));
        m_hasWork.store(true, std::memory_order_relaxed);
        VEK_TRACE_INFO(m_tracer) << kTag << this << " AddTask " << m_tasks.size() - 1
                                 << (m_wakeupDisabled ? " without wakeup" : " and wakeup");
        // A thread that is awake runs the task before it waits again, so only one that waits needs waking, in the
        // way that it waits, and the wake-up for the first task of a batch serves the others. Writing libcurl's
        // wake-up pipe for a thread that is not in curl_multi_poll would cost it a read in its next poll.
        if (m_tasks.size() == 1)
            waiting = m_waiting;
        if (waiting == Waiting::kInPoll)
            WakeUpPoll();
    }
    // Signalled under the lock, the thread would wake only to wait for it.
    if (waiting == Waiting::kForEvent)
        m_workArrived.notify_one();
}

void AsyncHttpRequestProcessor::WakeUp() noexcept {
    m_workArrived.notify_one();
    WakeUpPoll();
}

void AsyncHttpRequestProcessor::WakeUpPoll() noexcept {
    if (!m_wakeupDisabled && m_multi)
        curl_multi_wakeup(m_multi.get());
}

bool AsyncHttpRequestProcessor::Run() {
    VEK_TRACE_NOTICE(m_tracer) << kTag << "Asynchronous HTTP processing thread started; curl is "
                               << GetCurlVersions().version;
    TickMeter meter(m_tracer);
    const auto spinHandler = vek::TryGetInterface<IHighTickFrequencyHandler>(m_services.Locator());
    m_impersonator.emplace(m_impersonationProviders, m_tracer, &m_securityContext);

    while (WaitForWork()) {
        if (!meter.Tick()) {
            VEK_TRACE_DEBUG(m_tracer) << kTag << "tick frequency is too high";
            if (spinHandler)
                vek::Guard(m_tracer, kTag, [&] { return spinHandler->OnHighTickFrequency(); });
        }
        ProcessTasks();
        m_comeBackBy = std::chrono::steady_clock::time_point::max();
        PerformAndDispatch();
        EndWaitsForConnections();
        RunDueCalls();
        DestroyRetired();
        if (!std::exchange(m_performAgain, false) && !m_transfers.empty())
            Poll();
    }

    // No handle outlives the processor's libcurl: the ones retired from now on are destroyed at once.
    m_handlePool.Close();
    m_calls.clear();
    ProcessTasks();
    DestroyRetired();
    while (!m_transfers.empty())
        EndTransfer(m_transfers.begin()->first, kCurlCancelled);
    VEK_TRACE_NOTICE(m_tracer) << kTag << "Asynchronous HTTP processing thread finished " << this;
    m_impersonator.reset();
    const std::lock_guard lock(m_mutex);
    m_multi.reset();
    return true;
}

bool AsyncHttpRequestProcessor::WaitForWork() {
    std::unique_lock lock(m_mutex);
    const auto idle = [&] { return !m_stopped && m_tasks.empty() && m_transfers.empty(); };
    if (!idle())
        return !m_stopped;
    m_identityIsStale = true;
    lock.unlock();
    tasks::Linger([&] { return m_hasWork.load(std::memory_order_relaxed); }, kLingerBetweenTransfers);
    lock.lock();
    m_waiting = Waiting::kForEvent;
    DestroyRetired(lock);
    lock.lock();
    if (m_calls.empty())
        m_workArrived.wait(lock, [&] { return !idle(); });
    else
        m_workArrived.wait_until(lock, m_calls.front().due, [&] { return !idle(); });
    m_waiting = Waiting::kNo;
    return !m_stopped;
}

void AsyncHttpRequestProcessor::ProcessTasks() noexcept {
    std::vector<std::function<void()>> batch;
    {
        const std::lock_guard lock(m_mutex);
        batch.swap(m_tasks);
        m_hasWork.store(false, std::memory_order_relaxed);
    }
    bool failed = false;
    for (std::size_t index = 0; index < batch.size(); ++index) {
        VEK_TRACE_INFO(m_tracer) << kTag << this << " ProcessTask " << index;
        if (const vek::result_t result = vek::Guard(m_tracer, kTag, batch[index]); vek::Failed(result)) {
            VEK_TRACE_ERROR(m_tracer) << kTag << " Failed to do task : " << ResultText(result);
            failed = true;
        }
    }
    if (failed) {
        VEK_TRACE_ERROR(m_tracer) << kTag << " Task failed. Stop processing all tasks";
        Stop();
    }
}

void AsyncHttpRequestProcessor::PerformAndDispatch() noexcept {
    int count = 0;
    curl_multi_perform(m_multi.get(), &count);
    // Removing a handle makes libcurl look through the messages that are still queued, so all are read first.
    m_finished.clear();
    while (const CURLMsg* message = curl_multi_info_read(m_multi.get(), &count)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        void* request = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &request);
        const Finished finished{static_cast<IAsyncHttpRequestProcessorCallback*>(request), message->data.result};
        try {
            m_finished.push_back(finished);
        } catch (const std::bad_alloc&) {
            EndTransfer(finished.request, finished.code);
        }
    }
    for (const Finished& finished : m_finished)
        EndTransfer(finished.request, finished.code);
}

// After the requests of the turn have gone out, while their answers are on the way.
void AsyncHttpRequestProcessor::DestroyRetired() noexcept {
    std::unique_lock lock(m_mutex);
    DestroyRetired(lock);
}

// Outside the lock, so that the threads that queue work need not wait for the handles' clean-up.
void AsyncHttpRequestProcessor::DestroyRetired(std::unique_lock<std::mutex>& lock) noexcept {
    std::vector<CurlHandles> retired = std::exchange(m_retired, {});
    lock.unlock();
    for (CurlHandles& handles : retired)
        m_handlePool.Give(std::move(handles));
}

bool AsyncHttpRequestProcessor::FallAsleep() noexcept {
    std::unique_lock lock(m_mutex);
    m_waiting = !m_stopped && m_tasks.empty() ? Waiting::kInPoll : Waiting::kNo;
    if (m_waiting != Waiting::kInPoll)
        return false;
    DestroyRetired(lock);
    return true;
}

void AsyncHttpRequestProcessor::AwakeAgain() noexcept {
    const std::lock_guard lock(m_mutex);
    m_waiting = Waiting::kNo;
}

void AsyncHttpRequestProcessor::Poll() noexcept {
    // A transfer due at once, a socket ready or a task queued ends the linger. libcurl drains its wake-up pipe
    // without counting it among the ready sockets, hence the look at the tasks. A poll that fails ends it too, and
    // is left to the wait below to report.
    long dueMs = -1;
    curl_multi_timeout(m_multi.get(), &dueMs);
    bool failed = false;
    const auto ready = [&] {
        int count = 0;
        failed = curl_multi_poll(m_multi.get(), nullptr, 0, 0, &count) != CURLM_OK;
        return failed || count > 0 || m_hasWork.load(std::memory_order_relaxed);
    };
    const bool found = dueMs == 0 || tasks::Linger(ready, kLingerBetweenTransfers);
    if ((found && !failed) || !FallAsleep())
        return;
    const int timeoutMs = std::min(m_wakeupDisabled ? kPollWithoutWakeupMs : kPollMs, MillisecondsUntil(m_comeBackBy));
    const CURLMcode code = curl_multi_poll(m_multi.get(), nullptr, 0, timeoutMs, nullptr);
    const vek::result_t error = code == CURLM_OK ? vek::kOk : vek::LastErrorToResult();
    AwakeAgain();
    if (code != CURLM_OK) {
        VEK_TRACE_NOTICE(m_tracer) << kTag << "curl_multi_poll failed; additional error code: " << ResultText(error)
                                   << ", curl code: " << code << " '" << curl_multi_strerror(code) << '\'';
        std::this_thread::sleep_for(kRestAfterFailedPoll);
    }
}

void AsyncHttpRequestProcessor::AddTransfer(CURL* easy, const Request& request,
                                            std::chrono::steady_clock::time_point due) noexcept {
    VEK_TRACE_INFO(m_tracer) << kTag << " Register request for multi " << easy << " for " << request.get();
    const Transfer transfer{easy, request, request->NeedImpersonation(), nullptr, false, ++m_registrations};
    if (const vek::result_t result = vek::Guard(m_tracer, kTag, [&] { m_transfers.emplace(request.get(), transfer); });
        vek::Failed(result)) {
        VEK_TRACE_ERROR(m_tracer) << kTag << " Failed to register request " << easy;
        return request->OnStopRequestTransfer(result == vek::kOutOfMemory ? CURLE_OUT_OF_MEMORY : kCurlCancelled);
    }
    if (transfer.impersonated) {
        ++m_impersonatedTransfers;
        VEK_TRACE_DEBUG(m_tracer) << kTag << "Impersonation counter " << m_impersonatedTransfers;
        ImpersonateIfNeeded();
    }
    KeepRoomForConnections();
    curl_easy_setopt(easy, CURLOPT_PRIVATE, request.get());
    Transfer& registered = m_transfers.at(request.get());
    curl_easy_setopt(easy, CURLOPT_RESOLVER_START_FUNCTION, &OnResolverStart);
    curl_easy_setopt(easy, CURLOPT_RESOLVER_START_DATA, &registered);
    curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, &OnSocketOpened);
    curl_easy_setopt(easy, CURLOPT_SOCKOPTDATA, &registered);
    // One that cannot wait goes at once.
    if (due > std::chrono::steady_clock::now() && vek::Succeeded(vek::Guard(m_tracer, kTag, [&] {
            CallAt(due, [this, request = request.get(), registration = registered.registration] {
                StartPausedTransfer(request, registration);
            });
        }))) {
        VEK_TRACE_INFO(m_tracer) << kTag << " the transfer of " << request.get() << " goes in "
                                 << MillisecondsUntil(due) << " ms";
        return;
    }
    StartTransfer(registered);
}

void AsyncHttpRequestProcessor::StartTransfer(Transfer& transfer) noexcept {
    if (vek::Failed(vek::Guard(m_tracer, kTag, [&] {
            m_waits.push_back({transfer.request.get(), transfer.registration,
                               std::chrono::steady_clock::now() + kLongestWaitForConnection});
        })))
        curl_easy_setopt(transfer.easy, CURLOPT_PIPEWAIT, 0L);
    // Ending it would free the entry.
    const Request request = transfer.request;
    if (AddToMulti(transfer.easy, request.get()))
        request->Registered();
}

void AsyncHttpRequestProcessor::StartPausedTransfer(IAsyncHttpRequestProcessorCallback* request,
                                                    std::uint64_t registration) noexcept {
    // It may have been cancelled meanwhile, and its entry taken by another registration.
    const auto entry = m_transfers.find(request);
    if (entry != m_transfers.end() && entry->second.registration == registration)
        StartTransfer(entry->second);
}

bool AsyncHttpRequestProcessor::AddToMulti(CURL* easy, IAsyncHttpRequestProcessorCallback* request) noexcept {
    const CURLMcode code = curl_multi_add_handle(m_multi.get(), easy);
    if (code == CURLM_OK)
        return true;
    VEK_TRACE_ERROR(m_tracer) << kTag << " Failed to register request " << easy << ": " << curl_multi_strerror(code);
    EndTransfer(request, code == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT);
    return false;
}

// Left alone, libcurl sizes its cache by the transfers of the moment, and closes good connections in every lull.
void AsyncHttpRequestProcessor::KeepRoomForConnections() noexcept {
    if (const long wanted = kCachedConnectionsPerTransfer * std::ssize(m_transfers); wanted > m_cachedConnections)
        curl_multi_setopt(m_multi.get(), CURLMOPT_MAXCONNECTS, m_cachedConnections = wanted);
}

void AsyncHttpRequestProcessor::EndTransfer(IAsyncHttpRequestProcessorCallback* request, CURLcode code) noexcept {
    const auto entry = m_transfers.extract(request);
    if (!entry) {
        VEK_TRACE_WARNING(m_tracer) << kTag << "TryRemoveHandler " << request << " wasn't found";
        return;
    }
    Transfer& transfer = entry.mapped();
    VEK_TRACE_WARNING(m_tracer) << kTag << "TryRemoveHandler " << transfer.easy;
    LeaveConnection(transfer);
    curl_multi_remove_handle(m_multi.get(), transfer.easy);
    if (transfer.impersonated) {
        --m_impersonatedTransfers;
        VEK_TRACE_DEBUG(m_tracer) << kTag << "Impersonation counter " << m_impersonatedTransfers;
    }
    request->OnStopRequestTransfer(code);
}

// A transfer that waits is taken out of libcurl's queue and given back, this time to connect on its own. One that
// waits for room under the limit of connections goes back to the end of the queue.
void AsyncHttpRequestProcessor::EndWaitsForConnections() noexcept {
    const auto now = std::chrono::steady_clock::now();
    std::erase_if(m_waits, [&](const WaitForConnection& wait) {
        const auto entry = m_transfers.find(wait.request);
        if (entry == m_transfers.end() || entry->second.registration != wait.registration || entry->second.started)
            return true;
        if (wait.until > now) {
            ComeBackBy(wait.until);
            return false;
        }
        CURL* const easy = entry->second.easy;
        curl_multi_remove_handle(m_multi.get(), easy);
        curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 0L);
        if (AddToMulti(easy, wait.request))
            PerformAgain();
        return true;
    });
}

void AsyncHttpRequestProcessor::CallAt(std::chrono::steady_clock::time_point due, std::function<void()> call) {
    std::list<TimedCall> timed;
    timed.push_back({due, std::move(call)});
    AddTask([this, timed = std::move(timed)]() mutable {
        const auto later = std::find_if(m_calls.begin(), m_calls.end(),
                                        [&](const TimedCall& queued) { return queued.due > timed.front().due; });
        m_calls.splice(later, timed);
    });
}

void AsyncHttpRequestProcessor::RunDueCalls() noexcept {
    const auto now = std::chrono::steady_clock::now();
    while (!m_calls.empty() && m_calls.front().due <= now) {
        const std::function<void()> call = std::move(m_calls.front().call);
        m_calls.pop_front();
        call();
    }
    if (!m_calls.empty())
        ComeBackBy(m_calls.front().due);
}

int AsyncHttpRequestProcessor::OnResolverStart(void*, void*, void* transfer) noexcept {
    static_cast<Transfer*>(transfer)->started = true;
    return 0;
}

int AsyncHttpRequestProcessor::OnSocketOpened(void* transfer, curl_socket_t, curlsocktype) noexcept {
    static_cast<Transfer*>(transfer)->started = true;
    return CURL_SOCKOPT_OK;
}

void AsyncHttpRequestProcessor::ImpersonateIfNeeded() noexcept {
    if (!std::exchange(m_identityIsStale, false))
        return;
    const vek::system::Stopwatch stopwatch;
    if (m_impersonating)
        m_impersonator->Revert();
    const vek::result_t result = m_impersonator->Impersonate();
    m_impersonating = result == vek::kOk;
    if (vek::Failed(result)) {
        VEK_TRACE_ERROR(m_tracer) << kTag << "Asynchronous HTTP processing thread failed to imperonate";
    } else if (m_impersonating) {
        VEK_TRACE_INFO(m_tracer) << kTag << "Asynchronous HTTP processing thread has been successfully impersonated in "
                                 << stopwatch.ElapsedMilliseconds() << "ms";
    }
}

}  // namespace wirehub::http_client
