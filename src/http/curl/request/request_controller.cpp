#include "http/curl/request/request_controller.h"

#include "http/common/client_records.h"
#include "http/curl/processor/processor_facade.h"
#include "http/curl/processor/thread_pool_facade.h"
#include "http/curl/request/request_flow.h"
#include "vek/error/check.h"
#include "vek/error/guard.h"

namespace wirehub::http_client {

using vek::network::MaskUrl;
using Next = HttpAsyncOperationController::Next;

class HttpAsyncOperationController::StepTask final : public vek::Implements<vek::IThreadPoolTask> {
public:
    StepTask(HttpAsyncOperationController* controller, Step step) noexcept : m_controller(controller), m_step(step) {}

    bool Run() override {
        if (m_controller->RunStep(m_step) == Next::kFinish)
            m_controller->DeliverClientCallbacks();
        return true;
    }

private:
    const vek::objptr_t<HttpAsyncOperationController> m_controller;
    const Step m_step;
};

HttpAsyncOperationController::HttpAsyncOperationController(ClientContext& client, CurlRequestParameters parameters)
    : m_tracer(client.host.Tracer()), m_client(&client), m_effectiveUrl(parameters.url) {
    VEK_TRACE_NOTICE(m_tracer) << kTag << "HttpAsyncOperationController " << m_log.request;
    VEK_TRACE_NOTICE(m_tracer) << kTag << "New request (Req " << m_log.request << "): " << MaskUrl(m_effectiveUrl)
                               << ": Registering request. http client " << client.client << "; http factory "
                               << client.factory.get();
    m_flow = std::make_unique<RequestFlow>(m_log, *this, client, std::move(parameters));
}

HttpAsyncOperationController::~HttpAsyncOperationController() {
    VEK_TRACE_NOTICE(m_tracer) << kTag << "~HttpAsyncOperationController " << m_log.request << " : "
                               << MaskUrl(m_effectiveUrl);
}

void HttpAsyncOperationController::Start() {
    m_client->liveRequests.Add(this);
    if (RunStep(&RequestFlow::Start) == Next::kFinish)
        PostToThreadPool(&RequestFlow::Finish);
}

void HttpAsyncOperationController::StartAsync() {
    m_client->liveRequests.Add(this);
    if (const vek::result_t result = TryPost(&RequestFlow::Start); vek::Failed(result)) {
        FireAndClean();
        VEK_THROW(result, "The thread pool refused the request");
    }
}

vek::result_t HttpAsyncOperationController::Wait() {
    const vek::result_t result = m_completed.Wait();
    VEK_TRACE_DEBUG(m_tracer) << kTag << m_log.request << "Wait result " << ResultText(result);
    return result;
}

vek::result_t HttpAsyncOperationController::TimedWait(std::uint32_t milliseconds) {
    const vek::result_t result = m_completed.Wait(milliseconds) == vek::kOk ? vek::kOk : vek::kOperationTimeout;
    VEK_TRACE_DEBUG(m_tracer) << kTag << m_log.request << "TimedWait result " << ResultText(result) << " timeout "
                              << milliseconds;
    return result;
}

vek::result_t HttpAsyncOperationController::Cancel() {
    TRACE_REQUEST(NOTICE, m_log) << ": cancel";
    // The completion that this causes may drop the caller's handle.
    const vek::objptr_t<HttpAsyncOperationController> self(this);
    return vek::Guard(m_tracer, kTag, [this] {
        vek::objptr_t<AsyncHttpRequestProcessor> processor;
        {
            const std::lock_guard lock(m_mutex);
            if (!m_active) {
                TRACE_REQUEST(NOTICE, m_log) << ": not working";
                return;
            }
            m_active = false;
            processor = &m_client->curl.Processor();
        }
        // Whatever waits for a name, a prompt or a verdict ends now, even should the transfer's end not be queued.
        // A registration comes before the cancellation in the processor's queue: it was queued under the lock, while
        // the request was active.
        m_cancellation.RequestCancel();
        processor->CancelRequest(this);
        // An attempt that starts on the host's pool sets the URL meanwhile.
        const std::lock_guard lock(m_mutex);
        TRACE_REQUEST(NOTICE, m_log) << ": cancelled " << MaskUrl(m_effectiveUrl);
    });
}

vek::result_t HttpAsyncOperationController::GetRequestProgress(HttpProgressInfo& progress) {
    const std::lock_guard lock(m_mutex);
    progress = m_progress.Get();
    return m_client ? vek::kFalse : vek::kOk;
}

vek::result_t HttpAsyncOperationController::GetRequestProgress(HttpRequestProgress& progress) {
    HttpProgressInfo current;
    const vek::result_t result = GetRequestProgress(current);
    progress = ToRequestProgress(current);
    return result;
}

vek::result_t HttpAsyncOperationController::GetRedirectUrl(vek::string_t& url) {
    const std::lock_guard lock(m_mutex);
    if (m_redirectUrl.empty()) {
        VEK_TRACE_DEBUG(m_tracer) << kTag << "GetRedirectUrl: no url";
        return vek::kInvalidState;
    }
    VEK_TRACE_DEBUG(m_tracer) << kTag << "GetRedirectUrl: " << MaskUrl(m_redirectUrl);
    return vek::Guard(m_tracer, kTag, [&] { url = m_redirectUrl; });
}

vek::result_t HttpAsyncOperationController::GetEffectiveUrl(vek::string_t& url) {
    const std::lock_guard lock(m_mutex);
    VEK_TRACE_DEBUG(m_tracer) << kTag << "GetEffectiveUrl: " << MaskUrl(m_effectiveUrl);
    return vek::Guard(m_tracer, kTag, [&] { url = m_effectiveUrl; });
}

void HttpAsyncOperationController::SetUrls(vek::string_view_t effectiveUrl, vek::string_view_t redirectUrl) {
    const std::lock_guard lock(m_mutex);
    m_effectiveUrl = effectiveUrl;
    m_redirectUrl = redirectUrl;
}

void HttpAsyncOperationController::ThrowIfCancelled() const {
    const std::lock_guard lock(m_mutex);
    VEK_REQUIRE(m_active, vek::kOperationCancelled, "Request was cancelled");
}

Next HttpAsyncOperationController::PostToThreadPool(Step step) noexcept {
    if (const vek::result_t result = TryPost(step); vek::Failed(result)) {
        // The wrong thread for a callback, but the only one left.
        TRACE_REQUEST(ERROR, m_log) << ": the thread pool refused a step: " << ResultText(result);
        m_flow->Fail(result);
        DeliverClientCallbacks();
    }
    return Next::kHandedOver;
}

vek::result_t HttpAsyncOperationController::TryPost(Step step) noexcept {
    const std::lock_guard lock(m_mutex);
    return vek::Guard(m_tracer, kTag, [&] {
        return m_client->threadPool.AddThreadPoolTask(vek::MakeObject<StepTask>(this, step).get());
    });
}

Next HttpAsyncOperationController::RegisterTransfer(CURL* easy, std::chrono::milliseconds pause) {
    // Under the lock, a cancellation comes either before this check or behind this task in the processor's queue.
    const std::lock_guard lock(m_mutex);
    VEK_REQUIRE(m_active, vek::kOperationCancelled, "Request was cancelled");
    m_client->curl.Processor().RegisterRequest(easy, this, pause);
    return Next::kHandedOver;
}

Next HttpAsyncOperationController::Await(PendingOperation& operation, Step step) {
    operation.Await(Token(), {},
                    [self = vek::objptr_t<HttpAsyncOperationController>(this), step] { self->PostToThreadPool(step); });
    return Next::kHandedOver;
}

Next HttpAsyncOperationController::Await(PendingOperation& operation, Step step,
                                         std::chrono::steady_clock::time_point deadline) {
    const vek::CancellationSource expiry;
    bool active = false;
    {
        // Whoever holds the lock and finds the request active knows that the client's facades stay.
        const std::lock_guard lock(m_mutex);
        active = m_active;
        if (active)
            m_client->curl.Processor().CallAt(deadline, [expiry] { expiry.RequestCancel(); });
    }
    if (!active) {
        // A cancellation that came while the operation started has not reached it.
        operation.Abandon();
        VEK_THROW(vek::kOperationCancelled, "Request was cancelled");
    }
    operation.Await(Token(), expiry.GetToken(),
                    [self = vek::objptr_t<HttpAsyncOperationController>(this), step] { self->PostToThreadPool(step); });
    return Next::kHandedOver;
}

void HttpAsyncOperationController::OnStopRequestTransfer(CURLcode code) noexcept {
    m_flow->OnStopRequestTransfer(code);
    PostToThreadPool(&RequestFlow::OnTransferEnded);
}

void HttpAsyncOperationController::Registered() noexcept {
    VEK_TRACE_INFO(m_tracer) << "Req " << m_log.request << " Registered";
}

bool HttpAsyncOperationController::NeedImpersonation() noexcept {
    return m_flow->NeedImpersonation();
}

Next HttpAsyncOperationController::RunStep(Step step) noexcept {
    RequestFlow& flow = *m_flow;
    try {
        return (flow.*step)();
    } catch (...) {
        flow.Fail(vek::ManageException(m_tracer, kTag));
        return Next::kFinish;
    }
}

void HttpAsyncOperationController::DeliverClientCallbacks() noexcept {
    {
        const std::lock_guard lock(m_mutex);
        m_active = false;
    }
    m_flow->Complete();
    FireAndClean();
}

void HttpAsyncOperationController::FireAndClean() noexcept {
    VEK_TRACE_INFO(m_tracer) << kTag << "FireAndClean " << m_log.request;
    m_flow.reset();
    std::unique_lock lock(m_mutex);
    m_active = false;
    ClientContext* const client = std::exchange(m_client, nullptr);
    lock.unlock();
    VEK_TRACE_DEBUG(m_tracer) << kTag << "UnregisterFromClientUnsafe " << m_log.request << ": m_client "
                              << client->client;
    // A request that stays listed for want of memory is only found complete by the client's destruction.
    vek::Guard(m_tracer, kTag, [&] { client->liveRequests.Remove(this); });
    m_completed.Set();
}

}  // namespace wirehub::http_client
