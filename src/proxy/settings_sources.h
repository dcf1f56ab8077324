#pragma once

#include <vek/tracer.h>
#include <wirehub/proxy_detector.h>

#include <vector>

namespace wirehub::proxy {

/// Those who are asked for the proxies of a URL, in order. The provider asks a copy, outside its lock.
class SettingsSources {
public:
    explicit SettingsSources(vek::ITracer* tracer) : m_tracer(tracer) {}

    /// Throws while there is an exclusive source.
    void Add(IProxyDetector* source);
    vek::result_t Remove(IProxyDetector* source);
    void SetExclusive(IProxyDetector* source);
    bool IsExclusive() const noexcept { return m_exclusive; }

    /// The first quick answer or failure; kFalse when there is neither.
    vek::result_t AskSourcesQuick(vek::wstring_view_t url, ProxyList& proxies) const;

    /// Asks `detector`, unless it is null, and then every source. The last answer holds, and one that ran out of time
    /// only where there is no other; only when every one fails does it fail.
    vek::result_t DetectWithDetectors(IProxyDetector* detector, vek::wstring_view_t url, std::uint32_t timeoutMs,
                                      ProxyList& proxies) const;

private:
    vek::objptr_t<vek::ITracer> m_tracer;
    std::vector<vek::objptr_t<IProxyDetector>> m_sources;
    bool m_exclusive = false;
};

}  // namespace wirehub::proxy
