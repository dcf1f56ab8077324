/*
 * Answers which proxies to use for a URL, sharing the work between callers that ask for the same
 * target at once. The first caller resolves it; the others wait for it, then run the same steps
 * and as a rule find its answer in the cache. A miss goes on to the settings sources, then to
 * detection, and to the configured proxy when detection fails or the mode is manual. m_mutex
 * guards the settings, the sources and the cache, and is released around slow calls, so state read
 * before such a call may have changed after it.
 */
#include "proxy/provider.h"
#include "proxy/proxy_records.h"
#include "proxy/trace_tags.h"
#include "vek/error/guard.h"
#include "vek/network/mask_url.h"
#include "vek/network/url.h"
#include "vek/system/stopwatch.h"

namespace wirehub::proxy {
namespace {

/// What is left of a time-out that is not 0.
std::uint32_t TimeLeft(std::uint32_t timeoutMs, const vek::system::Stopwatch& spent) noexcept {
    // The minimum keeps the subtraction from wrapping: with 3000 ms allowed and 3500 ms spent it
    // gives 3000 - 3000 = 0.
    return static_cast<std::uint32_t>(timeoutMs - std::min<std::uint64_t>(spent.ElapsedMilliseconds(), timeoutMs));
}

}  // namespace

vek::result_t ProxySettingsProvider::ResolveProxy(vek::wstring_view_t url, std::uint32_t typeMask,
                                                  std::uint32_t timeoutMs, ProxyList& proxies) {
    VEK_TRACE_INFO(Tracer()) << kProviderTag << "-> ResolveProxy for " << vek::network::MaskUrl(url) << " type "
                             << typeMask << " with timeout " << timeoutMs / 1000 << " sec ";
    return vek::Guard(Tracer(), kProviderTag, [&] {
        const Target target = BuildTargetKey(url);
        VEK_RETURN_UNLESS(Tracer(), typeMask == proxy_type::HTTP, vek::kInvalidArgument);

        // Must live until the result is in the cache, because its destructor is what wakes the
        // waiters.
        const ProxyRequestGuard request(m_requests, target.key);
        // Taken before the wait, which may bring timeoutMs down to 0. Afterwards a 0 alone could
        // not tell "no limit" from "no time left".
        const bool limited = timeoutMs != 0;
        if (!request.IsLeader() && WaitForLeader(request, target, timeoutMs) != vek::kOk)
            return vek::kOperationTimeout;
        // A caller that gave 5000 ms and waited for all of it passes nullopt and can only get a
        // cached answer. A caller that gave 0 passes 0, which still means no limit.
        return ResolveProxyImpl(target, limited && timeoutMs == 0 ? std::nullopt : std::optional(timeoutMs), proxies);
    });
}

ProxySettingsProvider::Target ProxySettingsProvider::BuildTargetKey(vek::wstring_view_t url) {
    const auto parts = vek::network::ParseUrl(url);
    VEK_CHECK(!parts.host.empty(), "The URL has no host");
    const vek::network::UrlComponents16 key{.scheme = parts.scheme.empty() ? u"http" : parts.scheme,
                                            .host = parts.host};
    return {url, parts.host, vek::network::ComposeUrl(key)};
}

/// Takes the time spent from a time-out that is not 0.
vek::result_t ProxySettingsProvider::WaitForLeader(const ProxyRequestGuard& request, const Target& target,
                                                   std::uint32_t& timeoutMs) const {
    // Whatever holds up the trace counts against the caller's time too.
    const vek::system::Stopwatch waited;
    VEK_TRACE_INFO(Tracer()) << kProviderTag << "Waiting other request for " << target.key;
    // A caller's 0 stands for no limit, so it has to become kInfinite here instead of a wait of no
    // length.
    const vek::result_t result = request.WaitForLeader(timeoutMs == 0 ? vek::kInfinite : timeoutMs);
    if (result != vek::kOk) {
        VEK_TRACE_ERROR(Tracer()) << kProviderTag << "End of waiting for request " << target.key
                                  << " failed : " << vek::trace::ResultCodeText{result} << ": " << timeoutMs / 1000
                                  << " sec ";
    } else if (timeoutMs == 0) {
        VEK_TRACE_DEBUG(Tracer()) << kProviderTag << "End of waiting for request " << target.key << ": 0 sec ";
    } else {
        const std::uint32_t left = TimeLeft(timeoutMs, waited);
        VEK_TRACE_DEBUG(Tracer()) << kProviderTag << "End of waiting for request " << target.key
                                  << " timeoutLeft: " << left << " ms of " << timeoutMs << " ms ";
        // Written back through the reference, so that the resolution after the wait gets the
        // remainder and not the full time again.
        timeoutMs = left;
    }
    return result;
}

/// Without `timeoutMs` the caller's time is used up, and only the cache can answer.
vek::result_t ProxySettingsProvider::ResolveProxyImpl(const Target& target, std::optional<std::uint32_t> timeoutMs,
                                                      ProxyList& proxies) {
    // A cache hit appends to the list, so whatever the caller left in it has to go first.
    proxies.clear();
    Lock lock(m_mutex);
    if (m_settings.mode == ProxyMode::kDisabled)
        return vek::kOk;
    VEK_CHECK(m_settings.mode == ProxyMode::kManual || IsAutomatic(), "Unknown proxy mode ", m_settings.mode);
    if (const auto cached = FindInCache(target, proxies))
        return *cached;
    // Comes after the cache search, so a waiter whose time ran out can still receive what the
    // leader stored.
    if (!timeoutMs)
        return vek::kOperationTimeout;

    const vek::system::Stopwatch spent;
    // Compared again before the answer is stored: if it has moved on while the lock was released,
    // the answer is returned but not cached.
    const std::uint64_t generation = m_generation;
    // Manual mode skips detection and keeps this failure, which leads it to the configured proxy
    // below.
    vek::result_t result = vek::kInvalidState;
    if (IsAutomatic()) {
        // The copy lets the sources be asked without the lock while other threads change
        // m_sources.
        const SettingsSources sources = m_sources;
        lock.unlock();
        result = sources.AskSourcesQuick(target.url, proxies);
        // A source that fails ends the resolution here: no configured proxy is added and nothing
        // is cached.
        if (vek::Failed(result))
            return result;
        lock.lock();
        // kFalse means that no source had a quick answer. After kOk the slower detection is
        // skipped.
        if (result == vek::kFalse)
            result = DetectProxies(lock, target, *timeoutMs, proxies);
    }
    if (vek::Failed(result) && !m_settings.proxy.address.empty()) {
        // The detection may have used up the caller's time; what is left bounds the lookup of the host.
        AddDefaultProxy(lock, target, *timeoutMs == 0 ? vek::kInfinite : TimeLeft(*timeoutMs, spent), proxies);
        // Holds even if nothing was added because the host is local: an empty list then means a
        // direct connection.
        result = vek::kOk;
    }

    // The cache knows an IPv6 proxy with its brackets, so they come before the search for credentials.
    std::ranges::for_each(proxies, BracketIpv6Address);
    m_cache.FindProxyCredentials(proxies);
    for (ProxySettings& proxy : proxies) {
        ApplyDefaultProxyAuth(proxy);
        if (m_vault.HasCryptor())
            Secure(proxy.credentials);
    }
    // Failures are stored too, with a lifetime of their own, so a target that cannot be resolved
    // is not detected anew on each call.
    if (generation == m_generation && m_resetsUnderWay == 0)
        m_cache.AddProxy(target.key, vek::Succeeded(result), proxies);
    VEK_TRACE_INFO(Tracer()) << kProviderTag << "Proxy resolved (cache miss): url: '" << target.key
                             << "', proxies: " << proxies << ", res: " << vek::trace::Hex(result);
    return result;
}

std::optional<vek::result_t> ProxySettingsProvider::FindInCache(const Target& target, ProxyList& proxies) {
    bool resolvedOk = false;
    if (!m_cache.FindProxy(target.key, resolvedOk, proxies))
        return std::nullopt;
    for (ProxySettings& proxy : proxies)
        ApplyDefaultProxyAuth(proxy);
    VEK_TRACE_INFO(Tracer()) << kProviderTag << "Proxy resolved (cache hit): url: '" << target.key
                             << "', proxies: " << proxies << ", res: " << (resolvedOk ? "succeeded" : "failed");
    // The cache keeps only success or failure, so a repeated failure comes back as kInvalidResult
    // whatever its first code was.
    return resolvedOk ? vek::kOk : vek::kInvalidResult;
}

// Expects the lock to be held and returns with it held, but releases it for the detection itself.
vek::result_t ProxySettingsProvider::DetectProxies(Lock& lock, const Target& target, std::uint32_t timeoutMs,
                                                   ProxyList& proxies) {
    const SettingsSources sources = m_sources;
    // Stays null when a source is exclusive or no detector can be had; DetectWithDetectors drops a
    // null entry. The local pointer is used once the lock is gone, when m_detector may no longer
    // be read.
    const auto detector = !sources.IsExclusive() && vek::Succeeded(TryGetDetector()) ? m_detector : nullptr;
    lock.unlock();
    const vek::result_t result = sources.DetectWithDetectors(detector.get(), target.url, timeoutMs, proxies);
    lock.lock();
    return result;
}

void ProxySettingsProvider::AddDefaultProxy(Lock& lock, const Target& target, std::uint32_t timeoutMs,
                                            ProxyList& proxies) {
    if (!m_settings.proxyForLocals) {
        lock.unlock();
        const bool local = IsHostLocal(target.host, timeoutMs);
        lock.lock();
        // The settings may have changed during the lookup. Without the second test an empty
        // address could be added as a proxy.
        if (local || m_settings.proxy.address.empty())
            return;
    }
    VEK_TRACE_INFO(Tracer()) << kProviderTag << "Adding default proxy";
    proxies.push_back(m_settings.proxy);
}

// Runs with the lock released, so it must not read members that m_mutex guards.
bool ProxySettingsProvider::IsHostLocal(vek::wstring_view_t host, std::uint32_t timeoutMs) const {
    const bool local = m_addressDetector.IsLocalAddress(host, {}, timeoutMs);
    VEK_TRACE_DEBUG(Tracer()) << kProviderTag << "Host: " << host << " is " << (local ? "" : "not ")
                              << "considered local; ";
    return local;
}

}  // namespace wirehub::proxy
