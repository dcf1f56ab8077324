#pragma once

#include <wirehub/dns_client.h>

#include <chrono>
#include <map>
#include <mutex>
#include <optional>

namespace wirehub::http {

/// What the system's resolver has told one client within the last second. Safe from any thread.
///
/// A lookup takes longer than a small request on an idle connection, and a second is too short for a change of address
/// to be noticeably late.
class RecentAnswers {
public:
    std::optional<AddressList> Find(vek::string_view_t host);
    void Remember(vek::string_view_t host, const AddressList& addresses);

private:
    using Clock = std::chrono::steady_clock;

    void ForgetOldAnswers();

    std::mutex m_mutex;
    std::map<vek::string_t, AddressList, std::less<>> m_answers;
    Clock::time_point m_expiry;
};

}  // namespace wirehub::http
