#include "cli/pac_failure_watch.h"

#include <unistd.h>

#include "cli/printable.h"
#include "platform/file.h"
#include "proxy/system/environment_settings.h"

namespace wirehub::cli {
namespace {

// What the proxy detector traces, each at level 300 after its tag.
constexpr std::string_view kDetectorTag = "proxydet\t";
/// Then what the interpreter or the runner made of the script.
constexpr std::string_view kScriptFailed = "The PAC script failed: ";
/// Then why the download failed.
constexpr std::string_view kNoScript = "No PAC script: ";
/// Then the URL, ": " and the time that the caller gave the detection, which is then cancelled.
constexpr std::string_view kTimedOut = "Timeout waiting for detect ";
/// A pointer, ": ", the result code and its text, and this: the detection's failure, answered by going direct.
constexpr std::string_view kFallback = "Detection error ";
constexpr std::string_view kFallbackEnd = ": returning empty proxy list";

/// By the module's own reading, in which a blank value asks for WPAD.
bool EnvironmentNamesScript() {
    const auto url = proxy::AutoProxySetting();
    return url && !url->empty();
}

void Say(std::string_view reason, std::string_view result) {
    std::string line = "wirehub: the PAC script failed, result=";
    line.append(result);
    // The reason may be the script's own words, and the script a stranger's.
    if (!reason.empty())
        line.append(": ").append(Printable(reason));
    line.append("; going direct\n");
    // One write, as each trace record has, so that it is not mixed with them.
    std::size_t written = 0;
    platform::WriteAll(STDERR_FILENO, line.data(), line.size(), written);
}

}  // namespace

PacFailureWatch::PacFailureWatch(const std::string& pacUrl, vek::TraceLevel shownLevel)
    : m_scriptNamed(!pacUrl.empty() || EnvironmentNamesScript()), m_shownLevel(shownLevel) {}

host::HostOptions PacFailureWatch::HostOptions(host::HostOptions options) {
    options.traceLevel = std::max(m_shownLevel, vek::TraceLevel::kError);
    options.traceSink = [this](vek::TraceLevel level, std::string_view text) { Read(level, text); };
    return options;
}

bool PacFailureWatch::FellBack() const {
    const std::lock_guard lock(m_mutex);
    return m_fellBack;
}

void PacFailureWatch::Read(vek::TraceLevel level, std::string_view text) {
    if (level <= m_shownLevel)
        host::TraceToStandardError(level, text);
    if (level > vek::TraceLevel::kError || !text.starts_with(kDetectorTag))
        return;
    text.remove_prefix(kDetectorTag.size());

    const std::lock_guard lock(m_mutex);
    if (text.starts_with(kScriptFailed)) {
        m_reason = text.substr(kScriptFailed.size());
    } else if (text.starts_with(kNoScript)) {
        m_reason = "not downloaded: ";
        m_reason += text.substr(kNoScript.size());
    } else if (text.starts_with(kTimedOut)) {
        m_reason = "no answer within ";
        m_reason += text.substr(text.rfind(": ") + 2);
    } else if (const std::size_t end = text.find(kFallbackEnd); text.starts_with(kFallback) && end != text.npos) {
        // WPAD that finds no script is how a network says that it has no proxy.
        const std::string reason = std::exchange(m_reason, {});
        if (reason.empty() && !m_scriptNamed)
            return;
        const std::size_t result = std::min(text.find(": ") + 2, end);
        if (!std::exchange(m_fellBack, true))
            Say(reason, text.substr(result, end - result));
    }
}

}  // namespace wirehub::cli
