/*
 * Puts one request's controller behind two caller-facing handles, one for each set of interfaces.
 * The template forwards waiting and cancelling, and the two final classes add the progress and
 * redirect queries of their own interfaces. The handles keep no transfer state: each answer comes
 * from the controller at the time of the call.
 */
#pragma once

#include "http/curl/request/request_controller.h"

namespace wirehub::http_client {

/// What a caller holds of a request: the controller, without the interfaces that are the module's own.
template <class Handle, class... Interfaces>
class RequestHandle : public vek::Implements<Handle, Interfaces...> {
public:
    explicit RequestHandle(vek::objptr_t<HttpAsyncOperationController> controller) noexcept
        : m_controller(std::move(controller)) {}

    vek::result_t Wait() override { return m_controller->Wait(); }
    vek::result_t TimedWait(std::uint32_t milliseconds) override { return m_controller->TimedWait(milliseconds); }
    vek::result_t Cancel() override { return m_controller->Cancel(); }

protected:
    // Fixed at construction and used without a null check, so a handle must be built over an
    // existing controller.
    const vek::objptr_t<HttpAsyncOperationController> m_controller;
};

class CurrentRequestHandle final : public RequestHandle<IAsyncHttpRequestController> {
public:
    using RequestHandle::RequestHandle;

    vek::result_t GetRequestProgress(HttpProgressInfo& progress) override {
        return m_controller->GetRequestProgress(progress);
    }
    ReservedArea* GetReservedArea() override { return &m_reserved; }

private:
    // Lives inside the handle and starts zeroed, so the pointer from GetReservedArea is good only
    // as long as the handle is.
    ReservedArea m_reserved{};
};

class DeprecatedRequestHandle final
    : public RequestHandle<IHttpRequestController, IHttpRequestProgress, IHttpRequestRedirectInfo> {
public:
    using RequestHandle::RequestHandle;

    // The controller's method has the same name as the one CurrentRequestHandle calls; the
    // argument's type tells the two apart.
    vek::result_t GetRequestProgress(HttpRequestProgress& progress) override {
        return m_controller->GetRequestProgress(progress);
    }
    vek::result_t GetRedirectUrl(vek::string_t& url) override { return m_controller->GetRedirectUrl(url); }
    vek::result_t GetEffectiveUrl(vek::string_t& url) override { return m_controller->GetEffectiveUrl(url); }
};

}  // namespace wirehub::http_client
