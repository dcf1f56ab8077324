#include "proxy/system/pac_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

#include "platform/child_process.h"
#include "platform/file.h"
#include "platform/library.h"
#include "platform/sanitizers.h"
#include "proxy/system/pac_download.h"
#include "vek/error/check.h"
#include "vek/scope_exit.h"
#include "vek/text/parse_number.h"
#include "vek/trace/to_text.h"

namespace wirehub::proxy {
namespace {

using platform::OsError;

/// Room for the interpreter's own code and libraries beside its heap.
constexpr std::uint64_t kProgramAddressSpace = 96 << 20;
/// The runner needs few: its socket, and what the resolver opens.
constexpr std::uint32_t kRunnerDescriptors = 32;
/// A script is made UTF-8 before it runs, and a byte that was not UTF-8 becomes U+FFFD, three bytes long.
constexpr std::size_t kLongestScript = 3 * kLargestPacScript;
constexpr std::size_t kLongestCall = kLongestScript + (64 << 10);
constexpr char kSucceeded = '1';
constexpr char kFailed = '0';

/// Of the environment, only what name lookups and the clock of the standard functions read.
constexpr const char* kPassedVariables[] = {"TZ",           "LOCALDOMAIN",  "RES_OPTIONS",  "HOSTALIASES",
                                            "ASAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS", "UBSAN_OPTIONS"};

/// Places for the scripts that run at once in the process.
class ScriptGate {
public:
    bool Enter(const vek::CancellationToken& token, TimePoint deadline) {
        const vek::CancellationCallback wake(token, [this] {
            const std::lock_guard lock(m_mutex);
            m_changed.notify_all();
        });
        std::unique_lock lock(m_mutex);
        const bool entered = m_changed.wait_until(lock, deadline, [&] {
            return token.IsCancellationRequested() || m_running < kMostScriptsAtOnce;
        }) && !token.IsCancellationRequested();
        m_running += entered ? 1 : 0;
        return entered;
    }

    void Leave() {
        const std::lock_guard lock(m_mutex);
        --m_running;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_running = 0;
};

ScriptGate& Gate() {
    static ScriptGate gate;
    return gate;
}

std::vector<std::string> PassedEnvironment() {
    std::vector<std::string> environment;
    for (const char* name : kPassedVariables) {
        if (const char* value = ::secure_getenv(name))
            environment.push_back(std::string(name) + '=' + value);
    }
    return environment;
}

/// The lengths of the URL and the host, a line, then the three texts; the script runs to the end.
std::string EncodeCall(vek::string_view_t script, vek::string_view_t url, vek::string_view_t host) {
    std::string call = std::to_string(url.size()) + ' ' + std::to_string(host.size()) + '\n';
    return call.append(url).append(host).append(script);
}

PacOutcome RunCall(std::string_view call, Milliseconds time, std::size_t memory) {
    const std::size_t line = call.find('\n');
    const std::size_t space = call.find(' ');
    if (line == call.npos || space > line)
        return {false, "a malformed call"};
    const auto urlSize = vek::text::ParseUnsigned<std::size_t>(call.substr(0, space));
    const auto hostSize = vek::text::ParseUnsigned<std::size_t>(call.substr(space + 1, line - space - 1));
    call.remove_prefix(line + 1);
    if (!urlSize || !hostSize || call.size() < urlSize.value || call.size() - urlSize.value < hostSize.value)
        return {false, "a malformed call"};
    return RunPacScript(call.substr(urlSize.value + hostSize.value), call.substr(0, urlSize.value),
                        call.substr(urlSize.value, hostSize.value), {}, {.time = time, .memory = memory});
}

PacOutcome ReadOutcome(OsError error, std::string_view answer, int status) {
    if (error == OsError::kTimeout)
        return {false, "execution timeout"};
    if (error == OsError::kOperationAborted)
        return {false, "cancelled"};
    if (error == OsError::kSuccess && !answer.empty() && (answer[0] == kSucceeded || answer[0] == kFailed))
        return {answer[0] == kSucceeded, vek::string_t(answer.substr(1))};
    if (status >= 0 && WIFSIGNALED(status))
        return {false, vek::trace::ToText("the script's process ended by signal ", WTERMSIG(status))};
    if (status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) != EXIT_SUCCESS)
        return {false, vek::trace::ToText("the script's process exited with ", WEXITSTATUS(status))};
    return {false, vek::trace::ToText("the script's process failed: ", static_cast<std::uint32_t>(error))};
}

}  // namespace

std::filesystem::path FindPacRunner() {
    const auto binary = platform::FindModuleOf(reinterpret_cast<const void*>(&FindPacRunner));
    VEK_CHECK(binary, "The module cannot tell where it is");
    return std::filesystem::path(binary->path).parent_path() / kPacRunnerFileName;
}

PacOutcome RunPacScriptApart(const std::filesystem::path& runner, vek::string_view_t script, vek::string_view_t url,
                             vek::string_view_t host, const vek::CancellationToken& token, const PacLimits& limits) {
    // The wait for a place is part of the script's time, so that no call outlasts it however many others wait.
    const TimePoint deadline = std::chrono::steady_clock::now() + limits.time;
    if (!Gate().Enter(token, deadline))
        return {false, token.IsCancellationRequested() ? "cancelled" : "too many scripts at once"};
    const vek::ScopeExit leave([] { Gate().Leave(); });

    const Milliseconds left = std::chrono::ceil<Milliseconds>(deadline - std::chrono::steady_clock::now());
    platform::ChildProcess process(
        runner, {std::to_string(std::max<Milliseconds::rep>(left.count(), 0)), std::to_string(limits.memory)},
        PassedEnvironment());
    const vek::CancellationCallback interrupt(token, [&process] { process.Interrupt(); });
    std::string answer;
    const OsError error = process.Exchange(EncodeCall(script, url, host), answer, kLongestPacAnswer + 1, deadline);
    return ReadOutcome(error, answer, process.Reap());
}

int ServePacCall(int argc, char** argv) noexcept {
    try {
        if (argc != 3)
            return EXIT_FAILURE;
        const auto time = vek::text::ParseUInt32(argv[1]);
        const auto memory = vek::text::ParseUnsigned<std::size_t>(std::string_view(argv[2]));
        if (!time || !memory)
            return EXIT_FAILURE;
        // The sanitizers reserve terabytes of shadow memory.
        const std::uint64_t addressSpace =
            platform::kAddressSanitizer || platform::kThreadSanitizer ? 0 : memory.value + kProgramAddressSpace;
        const auto seconds = std::chrono::ceil<std::chrono::seconds>(Milliseconds(time.value)).count();
        if (platform::LimitThisProcess({.addressSpace = addressSpace,
                                        .processorSeconds = static_cast<std::uint32_t>(seconds + 1),
                                        .descriptors = kRunnerDescriptors}) != OsError::kSuccess)
            return EXIT_FAILURE;

        std::string call;
        std::array<char, 4096> block{};
        for (ssize_t read = 0; (read = ::read(STDIN_FILENO, block.data(), block.size())) != 0;) {
            if (read < 0 && errno != EINTR)
                return EXIT_FAILURE;
            if (read > 0 && call.size() + static_cast<std::size_t>(read) > kLongestCall)
                return EXIT_FAILURE;
            call.append(block.data(), static_cast<std::size_t>(std::max<ssize_t>(read, 0)));
        }
        const PacOutcome outcome = RunCall(call, Milliseconds(time.value), memory.value);
        const std::string answer = (outcome.succeeded ? kSucceeded : kFailed) + std::string(outcome.text);
        std::size_t written = 0;
        return platform::WriteAll(STDOUT_FILENO, answer.data(), answer.size(), written) == OsError::kSuccess
                   ? EXIT_SUCCESS
                   : EXIT_FAILURE;
    } catch (...) {
        return EXIT_FAILURE;
    }
}

}  // namespace wirehub::proxy
