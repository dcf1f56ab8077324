#pragma once

#include "http/common/client_records.h"
#include "http/service/engine/request_runner.h"
#include "vek/trace/trace.h"

namespace wirehub::http_client {

/// The host's handle of a request of the current interfaces.
class AsyncHttpRequestController final : public vek::Implements<IAsyncHttpRequestController> {
public:
    AsyncHttpRequestController(vek::ITracer* tracer, vek::string_view_t url) : m_state(tracer, this, url) {
        VEK_TRACE_INFO(m_state.tracerRef) << "AsyncHttpRequestController";
    }

    ~AsyncHttpRequestController() override { VEK_TRACE_INFO(m_state.tracerRef) << "~AsyncHttpRequestController"; }

    vek::result_t Wait() override { return m_state.Wait(); }
    vek::result_t TimedWait(std::uint32_t milliseconds) override { return m_state.TimedWait(milliseconds); }
    vek::result_t Cancel() override { return m_state.Cancel(); }

    vek::result_t GetRequestProgress(HttpProgressInfo& progress) override {
        progress = m_state.GetProgress();
        return vek::kOk;
    }

    ReservedArea* GetReservedArea() override { return &m_reserved; }

    RequestState& State() noexcept { return m_state; }

private:
    RequestState m_state;
    ReservedArea m_reserved{};
};

/// A request of the current interfaces, for one version of the callback.
template <class Callback>
class AsyncRequest final : public HostRequest {
public:
    AsyncRequest(AsyncHttpRequestController* controller, Callback* callback) noexcept
        : m_controller(controller), m_callback(callback) {}

    RequestState& State() const noexcept override { return m_controller->State(); }
    const void* Address() const noexcept override { return m_controller.get(); }
    TraceStyle GetTraceStyle() const noexcept override { return {" : ", false}; }
    bool HasCallback() const noexcept override { return static_cast<bool>(m_callback); }

    vek::result_t Settle(vek::result_t result, const http::engine::HttpResponse*) override {
        return MapResultFor<Callback>(result);
    }

    void CallBack(vek::result_t result, const http::engine::HttpResponse* response) override {
        const AsyncHttpResponse shown = response ? Describe(*response) : AsyncHttpResponse();
        std::exchange(m_callback, {})->RequestCompleted(result, response ? &shown : nullptr);
    }

private:
    AsyncHttpResponse Describe(const http::engine::HttpResponse& response) const {
        return {.headers = ToHeaderViews(response.headers),
                .contentType = FindContentType(response.headers),
                .statusCode = response.statusCode,
                .redirectUrl = response.redirectUrl,
                .effectiveUrl = response.effectiveUrl.empty() ? State().url : response.effectiveUrl};
    }

    const vek::objptr_t<AsyncHttpRequestController> m_controller;
    vek::objptr_t<Callback> m_callback;
};

}  // namespace wirehub::http_client
