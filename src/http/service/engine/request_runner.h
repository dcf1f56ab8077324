#pragma once

#include <vek/io.h>

#include <list>

#include "http/engine/http_response.h"
#include "http/service/engine/client_environment.h"
#include "http/service/engine/request_state.h"
#include "vek/trace/tracer_ref.h"

namespace wirehub::http_client {

/// The parameters that every generation of request has; a time-out of 0 is the default one.
/// Throws kInvalidArgument for a scheme other than "http" and "https".
http::engine::HttpRequestParameters MakeRequestParameters(vek::string_view_t url, HttpMethod method,
                                                          std::uint32_t connectTimeoutMs,
                                                          std::uint32_t requestTimeoutMs, std::uint16_t maxRedirects);

/// The value of the last Content-Type header, or an empty one.
vek::string_view_t FindContentType(const HttpHeaders& headers) noexcept;

/// A host's request, in all that the generations of the client interface do differently. Its operations are called one
/// at a time; a null `response` goes with a failure.
class HostRequest {
public:
    virtual ~HostRequest() = default;

    virtual RequestState& State() const noexcept = 0;

    /// Stands for the request in traces.
    virtual const void* Address() const noexcept = 0;

    /// Takes note of the outcome, and gives the code under which this host may hear of it.
    virtual vek::result_t Settle(vek::result_t result, const http::engine::HttpResponse* response) = 0;

    virtual bool HasCallback() const noexcept = 0;

    /// Gives up the callback in the act of calling it, so it can never be called twice.
    virtual void CallBack(vek::result_t result, const http::engine::HttpResponse* response) = 0;

    /// How the traces of the start and of the completion go on after their first words.
    struct TraceStyle {
        const char* separator;
        bool completionNamesAddress;
    };

    virtual TraceStyle GetTraceStyle() const noexcept = 0;
};

/// Takes the requests of one client from their start to the end of their callback: the body is copied to the sink on
/// the I/O thread, and the callback runs on the host's pool. Called from any thread but those.
class RequestRunner {
public:
    using ResponseTask = pplx::task<http::engine::HttpResponsePtr>;
    using Send = std::function<ResponseTask(http::engine::HttpRequestParameters, const vek::CancellationToken&)>;

    RequestRunner(const ClientEnvironment& environment, vek::ITracer* tracer);

    /// `send` hands the request to the engine, before this returns. When it throws, nothing has started.
    void Start(const std::shared_ptr<HostRequest>& request, http::engine::HttpRequestParameters parameters,
               vek::IIO* body, vek::IIO* sink, const Send& send);

    /// The owner calls it before the runner goes.
    void CancelAndWaitOutstanding() noexcept;

private:
    using Requests = std::list<std::shared_ptr<HostRequest>>;

    Requests::iterator Register(std::shared_ptr<HostRequest> request);
    void Unregister(Requests::iterator entry) noexcept;

    tasks::Detached Complete(Requests::iterator entry, ResponseTask sent, streams::basic_ostream output);
    tasks::Async<> CopyBody(const http::engine::HttpResponse& response, streams::basic_ostream output) const;
    tasks::Async<> Deliver(HostRequest& request, vek::result_t result,
                           const http::engine::HttpResponse* response) const;

    const vek::objptr_t<vek::ITracer> m_clientTracer;
    /// The same tracer: each request passes with records at levels that are mostly off.
    const vek::TracerRef m_tracer;
    const tasks::TaskScheduler m_scheduler;
    const vek::objptr_t<vek::IThreadPool> m_callbackPool;

    std::mutex m_mutex;
    Requests m_outstanding;
};

}  // namespace wirehub::http_client
