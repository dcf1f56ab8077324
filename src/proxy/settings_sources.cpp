/*
 * Keeps the ordered list of settings sources and asks them for proxies in two ways. The quick way
 * stops at the first source that gives a definite answer or fails; the full detection asks every
 * entry and then chooses. Both are const and change only the caller's list, so the provider can
 * run them on a copy without its lock.
 */
#include "proxy/settings_sources.h"

#include <algorithm>
#include <optional>

#include "proxy/proxy_records.h"
#include "proxy/trace_tags.h"

namespace wirehub::proxy {

using vek::trace::ResultCodeText;

void SettingsSources::Add(IProxyDetector* source) {
    VEK_TRACE_INFO(m_tracer) << kProviderTag << "-> AddProxySettingsSource " << source;
    // Checked before the list is touched, so a refused source leaves it unchanged.
    VEK_CHECK(!m_exclusive, "An exclusive source is set");
    m_sources.emplace_back(source);
}

vek::result_t SettingsSources::Remove(IProxyDetector* source) {
    VEK_TRACE_INFO(m_tracer) << kProviderTag << "-> RemoveProxySettingsSource " << source;
    m_exclusive = false;
    const auto found = std::find(m_sources.begin(), m_sources.end(), source);
    if (found == m_sources.end()) {
        VEK_TRACE_ERROR(m_tracer) << kProviderTag << "Proxy source was not found " << source;
        return vek::kNotFound;
    }
    m_sources.erase(found);
    return vek::kOk;
}

void SettingsSources::SetExclusive(IProxyDetector* source) {
    VEK_TRACE_INFO(m_tracer) << kProviderTag << "-> SetExclusiveSettingsSource " << source;
    // Earlier sources are dropped, not set aside: removing the exclusive one later does not bring
    // them back.
    m_sources = {source};
    m_exclusive = true;
}

vek::result_t SettingsSources::AskSourcesQuick(vek::wstring_view_t url, ProxyList& proxies) const {
    for (const auto& source : m_sources) {
        if (!source)
            continue;
        ProxyList answer;
        const vek::result_t result = source->QuickDetect(url, proxy_type::HTTP, answer);
        VEK_TRACE_DEBUG(m_tracer) << kProviderTag << "Custom proxy detector " << source.get() << " returned "
                                  << ResultCodeText{result} << ": " << answer;
        // The caller's list is replaced on kOk only. A partial answer that comes with another code
        // is dropped.
        if (result == vek::kOk)
            proxies = std::move(answer);
        // kFalse passes the question to the next source. Any other code, a failure included, ends
        // the search, and later sources are not asked.
        if (result != vek::kFalse)
            return result;
    }
    return vek::kFalse;
}

vek::result_t SettingsSources::DetectWithDetectors(IProxyDetector* detector, vek::wstring_view_t url,
                                                   std::uint32_t timeoutMs, ProxyList& proxies) const {
    auto detectors = m_sources;
    // Works on a copy, so the detector joins the entries for this call alone. It comes first,
    // ahead of the sources; a null one is removed again by the next line.
    detectors.emplace(detectors.begin(), detector);
    std::erase_if(detectors, [](const auto& entry) { return !entry; });
    VEK_CHECK(!detectors.empty(), "There is neither a detector nor a settings source");

    // An entry that ran out of time answers kFalse with the list that it had, which is direct: that is an answer and
    // no failure, though not one that should displace what another entry found.
    std::optional<ProxyList> found;
    std::optional<ProxyList> unfinished;
    vek::result_t failure = vek::kUnspecifiedError;
    for (const auto& entry : detectors) {
        ProxyList answer;
        const vek::result_t result = entry->Detect(url, proxy_type::HTTP, timeoutMs, answer);
        if (vek::Failed(result)) {
            VEK_TRACE_ERROR(m_tracer) << kProviderTag << "Detection error " << entry.get() << ": "
                                      << ResultCodeText{result};
            // One failure does not stop the others. If every entry fails, the caller gets the code
            // of the last one.
            failure = result;
            continue;
        }
        VEK_TRACE_DEBUG(m_tracer) << kProviderTag << "Detected " << entry.get() << ": " << answer << " from "
                                  << entry.get();
        (result == vek::kOk ? found : unfinished) = std::move(answer);
    }
    if (!found && !unfinished)
        return failure;
    // The last kOk wins: if the detector finds A and a source then finds B, the result is B. If
    // that source answers kFalse instead, A stays.
    proxies = std::move(found ? *found : *unfinished);
    return vek::kOk;
}

}  // namespace wirehub::proxy
