#pragma once

#include "http/engine/request/request_context.h"

namespace wirehub::http::engine {

/// Turns the name of the server, or of the current proxy, into addresses. It asks the configuration's resolver, then
/// the host's DNS client, then the system; and the client remembers the names for which only the system had an answer.
class ResolveStage {
public:
    /// Throws when the configuration demands a DNS client that the host does not have.
    explicit ResolveStage(RequestContext& request);

    /// Never gives an empty list.
    tasks::Async<AddressList> Resolve(vek::string_view_t host);

    void OnResponse();
    void OnRequestFailed();

private:
    tasks::Async<AddressList> ResolveWithCustomResolver(vek::string_view_t host);
    tasks::Async<AddressList> ResolveHost(vek::string_view_t host);
    tasks::Async<AddressList> ResolveWithDnsClient(vek::string_view_t host);
    tasks::Async<AddressList> ResolveWithSystem(vek::string_view_t host) const;
    tasks::Async<AddressList> Ask(IAsyncDnsClient& resolver, vek::string_view_t host,
                                  std::optional<std::uint32_t> timeoutMs) const;

    bool HasSystemResolver() const noexcept;
    bool MayFallBack() const noexcept;
    std::optional<std::uint32_t> GetDnsTimeout() const noexcept;
    vek::result_t GetDnsFailureCode() const noexcept;

    RequestContext& m_request;
    const vek::TracerRef m_tracer;
    std::optional<vek::string_t> m_fallbackHost;
};

}  // namespace wirehub::http::engine
