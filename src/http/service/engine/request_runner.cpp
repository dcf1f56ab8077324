#include "http/service/engine/request_runner.h"

#include <ranges>

#include "crypto/trace.h"
#include "http/common/request_url.h"
#include "tasks/streams/async_iio_stream.h"
#include "tasks/task.h"
#include "tasks/thread_pool_lambda_task.h"
#include "vek/error/check.h"
#include "vek/error/guard.h"
#include "vek/network/mask_url.h"
#include "vek/text/ascii.h"

namespace wirehub::http_client {
namespace {

using http::engine::HttpRequestParameters;
using http::engine::HttpResponse;
using vek::network::MaskUrl;

class DiscardSink final : public vek::Implements<vek::IIO> {
public:
    vek::result_t Write(const void*, std::uint32_t size, std::uint32_t& written) override {
        written = size;
        return vek::kOk;
    }

    vek::result_t Flush() override { return vek::kOk; }
    vek::result_t Read(void*, std::uint32_t, std::uint32_t&) override { return vek::kNotImplemented; }
    vek::result_t Seek(vek::SeekOrigin, std::int64_t, std::uint64_t&) override { return vek::kNotImplemented; }
    vek::result_t Tell(std::uint64_t&) override { return vek::kNotImplemented; }
    vek::result_t GetSize(std::uint64_t&) override { return vek::kNotImplemented; }
    vek::result_t SetSize(std::uint64_t) override { return vek::kNotImplemented; }
};

/// The request's address and a blank, where its generation shows them.
struct CompletionName {
    friend vek::trace::Stream& operator<<(vek::trace::Stream& stream, CompletionName name) noexcept {
        return name.request.GetTraceStyle().completionNamesAddress ? stream << name.request.Address() << ' ' : stream;
    }

    const HostRequest& request;
};

void RunCallbackJob(HostRequest& request, vek::result_t result, const HttpResponse* response) noexcept {
    const RequestState& state = request.State();
    VEK_TRACE_INFO(state.tracerRef) << "<-RequestCompleted: " << CompletionName{request}
                                    << MakeHttpResultFormatter(result) << " status "
                                    << (response ? response->statusCode : 0) << " url '" << MaskUrl(state.url)
                                    << " request_duration " << state.created.ElapsedMilliseconds() << " ms' {";
    vek::Guard(state.tracer, [&] { request.CallBack(result, response); });
    VEK_TRACE_INFO(state.tracerRef) << "<-RequestCompleted }" << MakeHttpResultFormatter(result);
}

}  // namespace

HttpRequestParameters MakeRequestParameters(vek::string_view_t url, HttpMethod method, std::uint32_t connectTimeoutMs,
                                            std::uint32_t requestTimeoutMs, std::uint16_t maxRedirects) {
    VEK_REQUIRE(http::GetSchemeKind(vek::network::ParseUrl(url).scheme) != http::SchemeKind::kNone,
                vek::kInvalidArgument, "The URL has no scheme");
    return {.url = vek::string_t(url),
            .method = method,
            .requestTimeout = requestTimeoutMs != 0 ? requestTimeoutMs : kDefaultRequestTimeoutMs,
            .connectTimeout = connectTimeoutMs != 0 ? connectTimeoutMs : kDefaultConnectTimeoutMs,
            .maxRedirectsCount = maxRedirects};
}

vek::string_view_t FindContentType(const HttpHeaders& headers) noexcept {
    for (const HttpHeaderItem& header : std::views::reverse(headers)) {
        if (vek::text::EqualsNoCase(header.name, "content-type"))
            return header.value;
    }
    return {};
}

RequestRunner::RequestRunner(const ClientEnvironment& environment, vek::ITracer* tracer)
    : m_clientTracer(tracer),
      m_tracer(m_clientTracer.get()),
      m_scheduler(environment.scheduler->GetScheduler()),
      m_callbackPool(environment.callbackPool) {}

void RequestRunner::Start(const std::shared_ptr<HostRequest>& request, HttpRequestParameters parameters, vek::IIO* body,
                          vek::IIO* sink, const Send& send) {
    if (body)
        parameters.body = streams::async_iio_stream::open_istream(body, m_scheduler);
    vek::objptr_t<vek::IIO> target = sink;
    if (!target) {
        VEK_TRACE_INFO(m_tracer) << "Client didnt provide output IIO";
        target = vek::MakeObject<DiscardSink>();
    }
    streams::basic_ostream output = streams::async_iio_stream::open_ostream(target.get(), m_scheduler);

    const RequestState& state = request->State();
    parameters.httpProgressInfo = std::bind_front(&HttpProgressInfoHolder::Set, state.progress);
    const Requests::iterator entry = Register(request);
    try {
        VEK_TRACE_INFO(m_tracer) << "-> New request " << request->Address() << request->GetTraceStyle().separator
                                 << HttpMethodToText(parameters.method) << " '" << MaskUrl(state.url) << "'";
        ResponseTask sent = send(std::move(parameters), state.cancellation.GetToken());
        Complete(entry, std::move(sent), std::move(output));
    } catch (...) {
        VEK_TRACE_ERROR(m_tracer) << "Exception during request creation";
        state.cancellation.RequestCancel();
        Unregister(entry);
        throw;
    }
}

tasks::Detached RequestRunner::Complete(Requests::iterator entry, ResponseTask sent, streams::basic_ostream output) {
    const std::shared_ptr<HostRequest> request = *entry;
    http::engine::HttpResponsePtr response;
    vek::result_t result = vek::kOk;
    try {
        co_await tasks::ResumeOn(m_scheduler);
        response = co_await tasks::Await(sent, m_scheduler);
        co_await CopyBody(*response, std::move(output));
    } catch (...) {
        result = vek::ManageException(m_tracer);
        response.reset();
        // When it is the sink that has failed, the engine would go on to the end of the body.
        request->State().cancellation.RequestCancel();
    }
    output = {};

    vek::result_t failure = vek::kUnexpected;
    try {
        co_await Deliver(*request, request->Settle(result, response.get()), response.get());
    } catch (...) {
        failure = vek::ManageException(m_tracer);
    }
    if (request->HasCallback()) {
        VEK_TRACE_ERROR(m_tracer) << "Exception during call callback";
        // Without memory for the callback's job, the caller hears so, on this thread.
        if (failure != vek::kOutOfMemory)
            failure = vek::kUnexpected;
        vek::Guard(m_tracer, [&] { request->CallBack(request->Settle(failure, nullptr), nullptr); });
    }

    VEK_TRACE_INFO(m_tracer) << "http request done";
    Unregister(entry);
    // The runner may be gone by now.
    request->State().done.Set();
}

tasks::Async<> RequestRunner::CopyBody(const HttpResponse& response, streams::basic_ostream output) const {
    if (output.streambuf()->can_write())
        co_await response.body.copy_to(output.streambuf());
    else
        VEK_TRACE_INFO(m_tracer) << "no output iio provided";
}

tasks::Async<> RequestRunner::Deliver(HostRequest& request, vek::result_t result, const HttpResponse* response) const {
    if (!request.HasCallback())
        co_return;
    const auto call = [&] { RunCallbackJob(request, result, response); };
    tasks::RunOnThreadPoolStep job(request.State().tracer.get(), m_callbackPool.get(), m_scheduler, call);
    co_await job;
}

RequestRunner::Requests::iterator RequestRunner::Register(std::shared_ptr<HostRequest> request) {
    const std::lock_guard lock(m_mutex);
    return m_outstanding.insert(m_outstanding.end(), std::move(request));
}

void RequestRunner::Unregister(Requests::iterator entry) noexcept {
    const std::lock_guard lock(m_mutex);
    m_outstanding.erase(entry);
}

void RequestRunner::CancelAndWaitOutstanding() noexcept {
    std::unique_lock lock(m_mutex);
    if (!m_outstanding.empty())
        VEK_TRACE_WARNING(m_tracer) << "Remaining requests " << m_outstanding.size();
    while (!m_outstanding.empty()) {
        const std::shared_ptr<HostRequest> request = m_outstanding.front();
        lock.unlock();
        VEK_TRACE_WARNING(m_tracer) << "Waiting for " << request->Address();
        request->State().Cancel();
        request->State().Wait();
        lock.lock();
    }
}

}  // namespace wirehub::http_client
