#include "host/trusted_time.h"

#include "vek/datetime/date_time.h"

namespace wirehub::host {

void TrustedTime::Set(vek::datetime::DateTime now) {
    const std::lock_guard lock(m_mutex);
    m_told = now;
    m_toldAt = std::chrono::steady_clock::now();
}

vek::result_t TrustedTime::GetTrustedTime(vek::datetime::DateTime& time) {
    const std::lock_guard lock(m_mutex);
    const auto elapsed = std::chrono::floor<vek::datetime::TimeSpan>(std::chrono::steady_clock::now() - m_toldAt);
    time = m_told ? *m_told + elapsed : vek::datetime::GetSystemTimeAsFileTime();
    return vek::kOk;
}

}  // namespace wirehub::host
