#pragma once

#include "http/engine/request/connect_stage.h"

namespace wirehub::http::engine {

/// Follows 301, 302 and 307, with the same method and body. What belongs to one origin stays behind there.
class RedirectStage {
public:
    RedirectStage(RequestContext& request, ConnectStage& connect) noexcept
        : m_request(request), m_tracer(request.tracerRef), m_connect(connect) {}

    /// True when the response was a redirect and the request has its new URL; false when it is the caller's.
    tasks::Async<bool> HandleRedirect();

    /// The location that a limit of 0 has kept the request from.
    const vek::string_t& UnfollowedLocation() const noexcept { return m_unfollowed; }

private:
    vek::string_view_t GetRedirectLocation() const noexcept;
    void FollowRedirect(RequestUrl target);
    RequestUrl PinToTheFixedEndpoint(RequestUrl target) const;

    RequestContext& m_request;
    const vek::TracerRef m_tracer;
    ConnectStage& m_connect;
    std::uint32_t m_count = 0;
    vek::string_t m_unfollowed;
};

}  // namespace wirehub::http::engine
