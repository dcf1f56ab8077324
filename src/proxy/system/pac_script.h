#pragma once

#include "proxy/clock.h"
#include "proxy/system/auto_proxy.h"

namespace wirehub::proxy {

/// The longest answer of FindProxyForURL that counts.
inline constexpr std::size_t kLongestPacAnswer = 16 << 10;

struct PacLimits {
    Milliseconds time{10'000};
    std::size_t memory = 32 << 20;
};

struct PacOutcome {
    bool succeeded = false;

    /// What FindProxyForURL returned, or else what went wrong.
    vek::string_t text;
};

/// Runs FindProxyForURL of a script in a fresh interpreter. The script has the standard PAC functions, through which it
/// can read the clock, resolve names and learn this machine's address, and nothing else of the machine.
PacOutcome RunPacScript(vek::string_view_t script, vek::string_view_t url, vek::string_view_t host,
                        const vek::CancellationToken& token, const PacLimits& limits = {});

struct SkippedPacEntry {
    vek::string_t entry;
    vek::string_view_t reason;
};

struct PacAnswer {
    std::vector<AutoProxyEntry> entries;
    std::vector<SkippedPacEntry> skipped;
};

/// The entries of an answer such as "PROXY a:1; SOCKS b; DIRECT" that can be used, in order, and those that cannot.
/// An entry that asks for more than the module can give is skipped for the next one, never weakened.
PacAnswer ParsePacAnswer(vek::string_view_t answer);

}  // namespace wirehub::proxy
