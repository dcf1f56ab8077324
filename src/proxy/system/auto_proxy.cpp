#include "proxy/system/auto_proxy.h"

#include <mutex>

#include "platform/letter_case.h"
#include "proxy/clock.h"
#include "proxy/system/name_lookup.h"
#include "proxy/system/pac_download.h"
#include "proxy/system/pac_process.h"
#include "proxy/system/wpad.h"
#include "proxy/trace_tags.h"
#include "url/host_name.h"
#include "vek/error/guard.h"
#include "vek/network/mask_url.h"
#include "vek/network/url.h"
#include "vek/text/utf.h"
#include "vek/trace/trace.h"

namespace wirehub::proxy {
namespace {

using enum AutoProxyError;

constexpr std::chrono::minutes kScriptLifetime{5};

/// The URL as browsers hand it to scripts: in small letters, and with an international host as the name that DNS
/// looks up, which is what scripts compare it with. A host that has no such name stays as it is.
vek::string_t ToScriptUrl(vek::wstring_view_t url) {
    vek::wstring_t lower(url);
    platform::ToLowerCase(lower);
    vek::string_t text = vek::text::Utf16ToUtf8(lower);
    vek::network::UrlComponents parts = vek::network::ParseUrl(text);
    const vek::string_t host = url_normalizer::ToDnsName(parts.host);
    if (host.empty() || host == parts.host)
        return text;
    parts.host = host;
    return vek::network::ComposeUrl(parts);
}

class PacService final : public AutoProxyService {
public:
    explicit PacService(vek::ITracer* tracer) : m_tracer(tracer), m_runner(FindPacRunner()) {}

    AutoProxyAnswer GetProxyForUrl(vek::wstring_view_t url, const AutoProxyOptions& options,
                                   const vek::CancellationToken& token) noexcept override {
        try {
            AutoProxyAnswer answer = Query(ToScriptUrl(url), options, token);
            return token.IsCancellationRequested() ? AutoProxyAnswer{kOperationCancelled} : std::move(answer);
        } catch (...) {
            return {CurrentError()};
        }
    }

    AutoProxyError DetectAutoProxyConfigUrl(const vek::CancellationToken& token) noexcept override {
        try {
            return DiscoverPacUrl(m_tracer.get(), token) ? kSuccess : kAutodetectionFailed;
        } catch (...) {
            return CurrentError();
        }
    }

private:
    /// The one script in use: the settings name no more than one at a time.
    struct Script {
        vek::wstring_t autoConfigUrl;
        TimePoint expiry;
        vek::string_t text;
    };

    AutoProxyError CurrentError() const noexcept {
        return vek::ManageException(m_tracer, kDetectorTag) == vek::kOutOfMemory ? kNotEnoughMemory : kInternalError;
    }

    AutoProxyAnswer Query(const vek::string_t& url, const AutoProxyOptions& options,
                          const vek::CancellationToken& token) {
        std::shared_ptr<const Script> script = FindScript(options);
        if (!script) {
            auto loaded = std::make_shared<Script>(Script{options.autoConfigUrl});
            if (const AutoProxyError error = Load(options, token, loaded->text); error != kSuccess)
                return {error};
            loaded->expiry = std::chrono::steady_clock::now() + kScriptLifetime;
            const std::lock_guard lock(m_mutex);
            m_script = script = std::move(loaded);
        }

        // Scripts are written for browsers, whose URLs have at least the root for a path.
        const PacOutcome outcome = RunPacScriptApart(m_runner, script->text, url + '/',
                                                     StripBrackets(vek::network::ParseUrl(url).host), token);
        if (outcome.succeeded)
            return {kSuccess, ReadAnswer(outcome.text)};
        VEK_TRACE_ERROR(m_tracer) << kDetectorTag << "The PAC script failed: " << outcome.text;
        return {kBadAutoProxyScript};
    }

    std::vector<AutoProxyEntry> ReadAnswer(vek::string_view_t text) const {
        PacAnswer answer = ParsePacAnswer(text);
        for (const auto& [entry, reason] : answer.skipped)
            VEK_TRACE_WARNING(m_tracer) << kDetectorTag << "The PAC answer's entry '" << entry
                                        << "' is skipped: " << reason;
        return std::move(answer.entries);
    }

    std::shared_ptr<const Script> FindScript(const AutoProxyOptions& options) {
        const std::lock_guard lock(m_mutex);
        const bool usable = m_script && m_script->autoConfigUrl == options.autoConfigUrl &&
                            std::chrono::steady_clock::now() < m_script->expiry;
        return usable ? m_script : nullptr;
    }

    AutoProxyError Load(const AutoProxyOptions& options, const vek::CancellationToken& token, vek::string_t& text) {
        const auto url =
            options.IsWpad() ? DiscoverPacUrl(m_tracer.get(), token) : vek::text::Utf16ToUtf8(options.autoConfigUrl);
        if (!url)
            return kAutodetectionFailed;
        VEK_TRACE_INFO(m_tracer) << kDetectorTag << "Downloading the PAC script " << vek::network::MaskUrl(*url);
        vek::string_t body;
        const AutoProxyError error =
            DownloadPacScript(m_tracer.get(), *url, options.autoLogonIfChallenged, token, body);

        // Comments in a legacy code page are common, and the interpreter would refuse them.
        text = vek::text::Utf16ToUtf8(vek::text::Utf8ToUtf16(body));
        return error;
    }

    const vek::objptr_t<vek::ITracer> m_tracer;
    const std::filesystem::path m_runner;
    std::mutex m_mutex;
    std::shared_ptr<const Script> m_script;
};

}  // namespace

std::unique_ptr<AutoProxyService> OpenAutoProxyService(vek::ITracer* tracer) {
    return std::make_unique<PacService>(tracer);
}

}  // namespace wirehub::proxy
