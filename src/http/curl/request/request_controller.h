#pragma once

#include "http/curl/client/client_context.h"
#include "http/curl/processor/request_processor.h"
#include "http/curl/request/pending_operation.h"
#include "http/curl/request/request_parameters.h"
#include "http/curl/request/request_progress.h"
#include "vek/sync/event.h"

namespace wirehub::http_client {

class RequestFlow;

/// One request of the curl-based client, as its caller and the threads that work on it see it.
///
/// The work is RequestFlow's, which needs no lock because it is in one place at a time: in a step on a pool thread, in
/// a transfer on the processing thread, or waiting for a PendingOperation. This class hands it from each to the next,
/// brings a cancellation to wherever it is, and ends it exactly once. Its lock is never held around a host's callback.
class HttpAsyncOperationController final
    : public vek::Implements<IHttpRequestController, IHttpRequestProgress, IHttpRequestRedirectInfo,
                             IAsyncHttpRequestProcessorCallback> {
public:
    /// What a step has done with the request. After handing it over, the step must not touch it again.
    enum class Next { kHandedOver, kFinish };
    using Step = Next (RequestFlow::*)();

    HttpAsyncOperationController(ClientContext& client, CurlRequestParameters parameters);
    ~HttpAsyncOperationController() override;

    /// Takes the first step, which may block, on this thread. The completion still comes on a pool thread.
    void Start();

    /// Throws when the pool refuses; there is no completion then.
    void StartAsync();

    vek::result_t Wait() override;
    vek::result_t TimedWait(std::uint32_t milliseconds) override;
    vek::result_t Cancel() override;
    vek::result_t GetRequestProgress(HttpRequestProgress& progress) override;
    vek::result_t GetRequestProgress(HttpProgressInfo& progress);
    vek::result_t GetRedirectUrl(vek::string_t& url) override;
    vek::result_t GetEffectiveUrl(vek::string_t& url) override;

    // For the flow: the three ways to hand the request over.
    Next PostToThreadPool(Step step) noexcept;
    Next RegisterTransfer(CURL* easy, std::chrono::milliseconds pause);
    /// Waits without a time limit: for a person.
    Next Await(PendingOperation& operation, Step step);
    /// The operation ends with kOperationTimeout once `deadline` has come.
    Next Await(PendingOperation& operation, Step step, std::chrono::steady_clock::time_point deadline);

    vek::CancellationToken Token() const noexcept { return m_cancellation.GetToken(); }
    void ThrowIfCancelled() const;
    void SetUrls(vek::string_view_t effectiveUrl, vek::string_view_t redirectUrl);
    RequestProgress& Progress() noexcept { return m_progress; }

private:
    class StepTask;

    void OnStopRequestTransfer(CURLcode code) noexcept override;
    void Registered() noexcept override;
    bool NeedImpersonation() noexcept override;

    vek::result_t TryPost(Step step) noexcept;
    Next RunStep(Step step) noexcept;
    void DeliverClientCallbacks() noexcept;
    void FireAndClean() noexcept;

    const vek::objptr_t<vek::ITracer> m_tracer;
    const RequestLog m_log{m_tracer.get(), static_cast<IHttpRequestController*>(this)};
    const vek::CancellationSource m_cancellation;
    RequestProgress m_progress;
    vek::Event m_completed;

    /// Guards the members below. Whoever holds it and finds `m_client` set knows that the client's facades stay.
    mutable std::mutex m_mutex;
    ClientContext* m_client;
    bool m_active = true;  ///< Neither cancelled nor completing.
    vek::string_t m_effectiveUrl;
    vek::string_t m_redirectUrl;

    std::unique_ptr<RequestFlow> m_flow;  ///< Until the request has completed.
};

}  // namespace wirehub::http_client
