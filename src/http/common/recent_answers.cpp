#include "http/common/recent_answers.h"

namespace wirehub::http {
namespace {

constexpr std::chrono::seconds kLifetime{1};

}  // namespace

std::optional<AddressList> RecentAnswers::Find(vek::string_view_t host) {
    const std::lock_guard lock(m_mutex);
    ForgetOldAnswers();
    const auto answer = m_answers.find(host);
    return answer != m_answers.end() ? std::optional(answer->second) : std::nullopt;
}

void RecentAnswers::Remember(vek::string_view_t host, const AddressList& addresses) {
    const std::lock_guard lock(m_mutex);
    ForgetOldAnswers();
    m_answers.insert_or_assign(vek::string_t(host), addresses);
}

void RecentAnswers::ForgetOldAnswers() {
    if (const Clock::time_point now = Clock::now(); now >= m_expiry) {
        m_answers.clear();
        m_expiry = now + kLifetime;
    }
}

}  // namespace wirehub::http
