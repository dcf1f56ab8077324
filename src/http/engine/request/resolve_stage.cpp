#include "http/engine/request/resolve_stage.h"

#include <wirehub/http_result.h>

#include "tasks/task.h"
#include "vek/error/check.h"

namespace wirehub::http::engine {
namespace {

constexpr std::uint32_t kDefaultDnsTimeoutMs = 3000;

}  // namespace

using tasks::Async;

ResolveStage::ResolveStage(RequestContext& request) : m_request(request), m_tracer(request.tracerRef) {
    switch (request.config.dnsResolverSelector) {
    case DnsResolverSelector::kDefault:
        if (!request.client->dnsClient)
            VEK_TRACE_WARNING(m_tracer) << "Cant find IDnsResolver implementation. Will use system dns resolver";
        break;
    case DnsResolverSelector::kObtainedFromServiceLocator:
        VEK_TRACE_INFO(m_tracer) << "ObtainedFromServiceLocator is set";
        VEK_CHECK(request.client->dnsClient,
                  "DnsResolverSelector::ObtainedFromServiceLocator is set but no dns client is available");
        break;
    default:
        VEK_TRACE_INFO(m_tracer) << "UseOnlySystemDnsResolver is set";
    }
}

Async<AddressList> ResolveStage::Resolve(vek::string_view_t host) {
    m_request.timings.StartMeasurement(HttpRequestTimings::kDnsResolve);
    AddressList addresses;
    if (const std::optional<vek::network::IpAddress> literal = vek::network::ParseIpAddress(host)) {
        VEK_TRACE_DEBUG(m_tracer) << "host is ip address " << *literal;
        addresses.push_back(*literal);
    }
    if (addresses.empty() && m_request.config.customDnsResolver)
        addresses = co_await ResolveWithCustomResolver(host);
    if (addresses.empty())
        addresses = co_await ResolveHost(host);
    m_request.timings.StopMeasurement(HttpRequestTimings::kDnsResolve);
    VEK_REQUIRE(!addresses.empty(), GetDnsFailureCode(), "No address for ", host);
    co_return addresses;
}

Async<AddressList> ResolveStage::ResolveWithCustomResolver(vek::string_view_t host) {
    IAsyncDnsClient& resolver = *m_request.config.customDnsResolver;
    VEK_TRACE_INFO(m_tracer) << "Using custom dns resolver " << &resolver;
    AddressList addresses = co_await Ask(resolver, host, GetDnsTimeout());
    if (addresses.empty()) {
        VEK_TRACE_INFO(m_tracer) << "Custom dns resolver didnt manage to resolve host. Trying to resolve '" << host
                                 << "' for him.";
    } else {
        VEK_TRACE_INFO(m_tracer) << "Custom dns resolver returned " << addresses.size();
    }
    co_return addresses;
}

Async<AddressList> ResolveStage::ResolveHost(vek::string_view_t host) {
    if (m_request.proxy && HasSystemResolver()) {
        VEK_TRACE_INFO(m_tracer) << "Using system dns resolver for proxy";
        return ResolveWithSystem(host);
    }
    if (m_request.client->dnsClient &&
        m_request.config.dnsResolverSelector < DnsResolverSelector::kUseOnlySystemDnsResolver)
        return ResolveWithDnsClient(host);
    VEK_REQUIRE(HasSystemResolver(), GetDnsFailureCode(), "Dns resolver is not awailable");
    VEK_REQUIRE(MayFallBack(), GetDnsFailureCode(), "DisableFallbackToSystemDnsResolver is set");
    VEK_TRACE_INFO(m_tracer) << "Using system dns resolver, dns client is not awailable";
    return ResolveWithSystem(host);
}

Async<AddressList> ResolveStage::ResolveWithDnsClient(vek::string_view_t host) {
    VEK_TRACE_INFO(m_tracer) << "Using dns client";
    m_fallbackHost.reset();
    if (MayFallBack() && m_request.client->fallbackHosts.Contains(host)) {
        VEK_TRACE_INFO(m_tracer) << "Using cached fallback to system resolver for " << host;
    } else {
        const std::optional<std::uint32_t> timeoutMs = GetDnsTimeout().value_or(kDefaultDnsTimeoutMs);
        AddressList addresses = co_await Ask(*m_request.client->dnsClient, host, timeoutMs);
        VEK_TRACE_INFO(m_tracer) << "ResolveAsync finished";
        if (!addresses.empty() || !MayFallBack())
            co_return addresses;
        VEK_TRACE_WARNING(m_tracer) << "Using system dns client as fallback on empty result";
    }
    m_fallbackHost = host;
    co_return co_await ResolveWithSystem(host);
}

Async<AddressList> ResolveStage::ResolveWithSystem(vek::string_view_t host) const {
    return m_request.client->resources->systemResolver.ResolveAsync(host, GetDnsFailureCode(), m_request.token);
}

Async<AddressList> ResolveStage::Ask(IAsyncDnsClient& resolver, vek::string_view_t host,
                                     std::optional<std::uint32_t> timeoutMs) const {
    const AsyncResolveRequest query{host, m_request.token, timeoutMs};
    co_return co_await tasks::Await(resolver.ResolveAsync(query), m_request.scheduler.GetScheduler(), m_request.token);
}

void ResolveStage::OnResponse() {
    if (!m_fallbackHost)
        return;
    VEK_TRACE_INFO(m_tracer) << "fallback to system resolver was used successfully for " << *m_fallbackHost;
    m_request.client->fallbackHosts.Insert(*m_fallbackHost);
}

void ResolveStage::OnRequestFailed() {
    if (!m_fallbackHost)
        return;
    VEK_TRACE_DEBUG(m_tracer) << "system resolve failed. clearing fallback cache for " << *m_fallbackHost;
    m_request.client->fallbackHosts.Erase(*m_fallbackHost);
}

bool ResolveStage::HasSystemResolver() const noexcept {
    return m_request.config.dnsResolverSelector != DnsResolverSelector::kObtainedFromServiceLocator;
}

bool ResolveStage::MayFallBack() const noexcept {
    return HasSystemResolver() && !m_request.config.HasFlag(http_client_flags::kDisableFallbackToSystemDnsResolver);
}

std::optional<std::uint32_t> ResolveStage::GetDnsTimeout() const noexcept {
    const tasks::TimeoutMs& timeout = m_request.parameters.connectTimeout;
    if (!timeout)
        return std::nullopt;
    return std::min<std::uint64_t>(*timeout > kDefaultDnsTimeoutMs ? *timeout / 2 : *timeout, UINT32_MAX);
}

vek::result_t ResolveStage::GetDnsFailureCode() const noexcept {
    return m_request.proxy ? kCouldntResolveProxy : kCouldntResolveHost;
}

}  // namespace wirehub::http::engine
