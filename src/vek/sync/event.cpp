#include "vek/sync/event.h"

namespace vek {

void Event::Set() {
    const std::lock_guard lock(m_mutex);
    m_set = true;
    m_changed.notify_all();
}

void Event::Reset() {
    const std::lock_guard lock(m_mutex);
    m_set = false;
}

result_t Event::Wait(std::uint32_t milliseconds) {
    std::unique_lock lock(m_mutex);
    const auto isSet = [this] { return m_set; };
    if (milliseconds == kInfinite)
        m_changed.wait(lock, isSet);
    else if (!m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds), isSet))
        return kFalse;
    if (m_mode == Mode::kAutoReset)
        m_set = false;
    return kOk;
}

}  // namespace vek
