#pragma once

#include "http/service/engine/request_runner.h"

namespace wirehub::http_client {

/// The host's handle of a request of the deprecated interface. Called from any thread.
class AsyncHttpRequestControllerDeprecated final
    : public vek::Implements<IHttpRequestController, IHttpRequestRedirectInfo, IHttpRequestProgress> {
public:
    AsyncHttpRequestControllerDeprecated(vek::ITracer* tracer, vek::string_view_t url);
    ~AsyncHttpRequestControllerDeprecated() override;

    vek::result_t Wait() override { return m_state.Wait(); }
    vek::result_t TimedWait(std::uint32_t milliseconds) override { return m_state.TimedWait(milliseconds); }
    vek::result_t Cancel() override { return m_state.Cancel(); }
    vek::result_t GetRedirectUrl(vek::string_t& url) override { return GetUrl("GetRedirectUrl", m_redirectUrl, url); }
    vek::result_t GetEffectiveUrl(vek::string_t& url) override {
        return GetUrl("GetEffectiveUrl", m_effectiveUrl, url);
    }
    vek::result_t GetRequestProgress(HttpRequestProgress& progress) override;

    RequestState& State() noexcept { return m_state; }
    void StoreOutcome(vek::result_t result, const http::engine::HttpResponse* response);

private:
    vek::result_t GetUrl(const char* operation, const vek::string_t& stored, vek::string_t& url) const noexcept;

    RequestState m_state;

    mutable std::mutex m_mutex;  ///< Guards the three below.
    vek::result_t m_result = vek::kNotInitialized;
    vek::string_t m_redirectUrl;
    vek::string_t m_effectiveUrl;
};

/// A request of the deprecated interface.
class AsyncHttpRequestControllerCtx final : public HostRequest {
public:
    AsyncHttpRequestControllerCtx(vek::ITracer* tracer, vek::string_view_t url, HttpMethod method,
                                  IHttpRequestCallback* callback);
    ~AsyncHttpRequestControllerCtx() override;

    vek::objptr_t<IHttpRequestController> Controller() const noexcept { return m_controller; }

    RequestState& State() const noexcept override { return m_controller->State(); }
    const void* Address() const noexcept override { return this; }
    TraceStyle GetTraceStyle() const noexcept override { return {" - ", true}; }
    bool HasCallback() const noexcept override { return static_cast<bool>(m_callback); }
    vek::result_t Settle(vek::result_t result, const http::engine::HttpResponse* response) override;
    void CallBack(vek::result_t result, const http::engine::HttpResponse* response) override;

private:
    const vek::objptr_t<vek::ITracer> m_tracer;
    const HttpRequestDescription m_description;
    vek::objptr_t<IHttpRequestCallback> m_callback;
    vek::objptr_t<AsyncHttpRequestControllerDeprecated> m_controller;
};

}  // namespace wirehub::http_client
