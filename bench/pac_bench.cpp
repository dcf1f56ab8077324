// What running a PAC script in a process of its own costs against running it in the caller's, and what the two bounds
// leave of a script that walks an array in the interpreter's native code.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>

#include "proxy/system/pac_process.h"

namespace wirehub::bench {
namespace {

using Seconds = std::chrono::duration<double>;

// Averages the two typical-script rows; the rows with a time limit run once.
constexpr int kRounds = 200;
constexpr const char* kTypical = R"(function FindProxyForURL(url, host) {
    if (isPlainHostName(host) || dnsDomainIs(host, '.corp.test') || isInNet('10.1.2.3', '10.0.0.0', '255.0.0.0'))
        return 'DIRECT';
    return shExpMatch(url, 'https://*') ? 'PROXY a.test:8080; DIRECT' : 'PROXY b.test:3128';
})";

// RUSAGE_CHILDREN covers only children that have ended and been waited for. Work done in this
// process itself is not counted.
Seconds ChildProcessorTime() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// Prints averages per run: 0.5 s of wall time over 200 rounds shows as 2.500 ms.
template <class Run>
void Time(const char* name, int rounds, Run run) {
    const Seconds processor = ChildProcessorTime();
    const auto start = std::chrono::steady_clock::now();
    bool succeeded = true;
    for (int round = 0; round < rounds; ++round)
        succeeded = run().succeeded && succeeded;
    const Seconds wall = std::chrono::steady_clock::now() - start;
    std::printf("%-44s %10.3f ms %14.3f ms  %s\n", name, wall.count() * 1e3 / rounds,
                (ChildProcessorTime() - processor).count() * 1e3 / rounds, succeeded ? "answered" : "failed");
}

}  // namespace
}  // namespace wirehub::bench

int main() {
    using namespace wirehub;
    const auto runner = proxy::FindPacRunner();
    const proxy::PacLimits second{.time = std::chrono::seconds(1)};
    // The array is all holes, which reduce skips, so the callback never runs and the time goes
    // into the walk itself. The initial 0 is needed: without it, reduce throws on an array with no
    // elements.
    const char* const walk =
        "function FindProxyForURL(u, h) { new Array(1e7).reduce(function (a) { return a }, 0); "
        "return 'DIRECT' }";
    // 400 times the other walk, yet still under the longest array the language allows, 2^32 - 1
    // elements.
    const char* const longWalk =
        "function FindProxyForURL(u, h) { new Array(4e9).reduce(function (a) { return a }, 0); "
        "return 'DIRECT' }";
    std::printf("%-44s %13s %17s\n", "", "wall a run", "runner's CPU");
    bench::Time("typical script, in the caller", bench::kRounds,
                [] { return proxy::RunPacScript(bench::kTypical, "http://www.a.test/", "www.a.test", {}); });
    bench::Time("typical script, in the runner", bench::kRounds, [&] {
        return proxy::RunPacScriptApart(runner, bench::kTypical, "http://www.a.test/", "www.a.test", {});
    });
    bench::Time("1e7 holes, 1 s limit, in the caller", 1,
                [&] { return proxy::RunPacScript(walk, "http://a.test/", "a.test", {}, second); });
    bench::Time("4e9 holes, 1 s limit, in the runner", 1,
                [&] { return proxy::RunPacScriptApart(runner, longWalk, "http://a.test/", "a.test", {}, second); });
}
