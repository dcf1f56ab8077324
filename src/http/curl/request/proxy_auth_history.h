#pragma once

#include <vek/containers.h>

#include <chrono>
#include <map>
#include <mutex>

namespace wirehub::http_client {

/// Remembers which proxies keep asking for a login, so that a plain request can bring it unasked. Safe from any thread.
class ProxyAuthHistory {
public:
    using Clock = std::chrono::steady_clock;

    /// False after more than two recent successes in a row, the last of them with a login.
    bool ShouldUseAutoAuth(const vek::wstring_t& address, Clock::time_point now = Clock::now()) const {
        const std::lock_guard lock(m_mutex);
        const auto found = m_entries.find(address);
        if (found == m_entries.end())
            return true;
        const Entry& entry = found->second;
        return entry.successes <= kSuccessesBeforeTrust || !entry.usedLogin || now - entry.lastSuccess > kWindow;
    }

    void UpdateAuthHistory(const vek::wstring_t& address, bool usedLogin, Clock::time_point now = Clock::now()) {
        const std::lock_guard lock(m_mutex);
        Entry& entry = m_entries[address];
        entry = {now - entry.lastSuccess > kWindow ? 1 : entry.successes + 1, usedLogin, now};
    }

private:
    static constexpr std::uint64_t kSuccessesBeforeTrust = 2;
    static constexpr std::chrono::seconds kWindow{300};

    struct Entry {
        std::uint64_t successes = 0;
        bool usedLogin = false;
        Clock::time_point lastSuccess;
    };

    mutable std::mutex m_mutex;
    std::map<vek::wstring_t, Entry> m_entries;
};

}  // namespace wirehub::http_client
