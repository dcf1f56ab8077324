#include "http/engine/request/redirect_stage.h"

#include <wirehub/http_result.h>

#include "http/common/headers.h"
#include "http/common/redirect_rules.h"
#include "http/common/status.h"
#include "vek/error/check.h"
#include "vek/network/mask_url.h"

namespace wirehub::http::engine {

using vek::network::MaskUrl;

vek::string_view_t RedirectStage::GetRedirectLocation() const noexcept {
    const std::uint16_t code = m_request.transport->GetStatusCode();
    if (!status::IsFollowedRedirect(code))
        return {};
    return FindHeaderValue(m_request.transport->GetResponseHeaders(), header::kLocation);
}

tasks::Async<bool> RedirectStage::HandleRedirect() {
    const vek::string_view_t location = GetRedirectLocation();
    if (location.empty())
        co_return false;

    const std::uint16_t limit = m_request.parameters.maxRedirectsCount;
    VEK_TRACE_INFO(m_tracer) << "Got redirect response " << m_count << " / " << limit << " to '" << MaskUrl(location)
                             << "'";
    if (m_count >= limit) {
        VEK_TRACE_ERROR(m_tracer) << "Max redirect count limit " << m_count;
        VEK_REQUIRE(limit == 0, kTooManyRedirects);
        m_unfollowed = location;
        co_return false;
    }

    RequestUrl target = m_request.url.ResolveRedirect(location);
    if (target.DroppedLogin())
        VEK_TRACE_WARNING(m_tracer) << "The redirect target holds a login; it is not used";
    co_await m_request.DiscardResponseBody();
    FollowRedirect(std::move(target));
    co_return true;
}

RequestUrl RedirectStage::PinToTheFixedEndpoint(RequestUrl target) const {
    const HttpRequestParameters& parameters = m_request.parameters;
    const bool pinned = target.HostForHeaders() != target.Host();
    if (!parameters.m_endpoint || pinned || !IsSameOrigin(target, RequestUrl(parameters.url)))
        return target;
    return RequestUrl(target.Text(), parameters.m_endpoint);
}

void RedirectStage::FollowRedirect(RequestUrl target) {
    // A location that names the server of a fixed endpoint by its own name leads to that endpoint again.
    target = PinToTheFixedEndpoint(std::move(target));
    ++m_count;
    VEK_TRACE_INFO(m_tracer) << "Redirected to " << MaskUrl(target.Text());
    VEK_REQUIRE(IsRedirectAllowed(target, m_request.config.supportedRedirectProtocols), kUnsupportedProtocol);
    m_request.StopTransport();

    // The next pass may choose another proxy, so only a direct connection is carried over.
    const bool sameOrigin = IsSameOrigin(m_request.url, target);
    if (sameOrigin && !m_request.proxy && m_request.connection && m_request.connection->GetKeepAlive())
        m_request.connection->MarkReused();
    else
        m_connect.ReleaseConnection();

    HttpRequestParameters& parameters = m_request.parameters;
    if (!sameOrigin) {
        DropOriginBoundHeaders(parameters.headers);
        parameters.httpAuthorization.reset();
        parameters.m_endpoint.reset();
    }
    if (m_request.sniIsDerived && !parameters.sni.empty() && parameters.sni != target.HostForHeaders()) {
        parameters.sni.clear();
        VEK_TRACE_INFO(m_tracer) << "custom sni was cleared for redirect request to different url";
    }
    m_request.url = std::move(target);
}

}  // namespace wirehub::http::engine
