#pragma once

#include <vek/request_controller.h>

#include <condition_variable>
#include <mutex>

namespace vek {

/// A flag that threads can wait for. A waiter may destroy the event as soon as its wait has returned.
class Event {
public:
    enum class Mode { kManualReset, kAutoReset };

    explicit Event(Mode mode = Mode::kManualReset) noexcept : m_mode(mode) {}

    void Set();
    void Reset();

    /// Returns kOk when the event is set and kFalse when the time has run out.
    result_t Wait(std::uint32_t milliseconds = kInfinite);

private:
    const Mode m_mode;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_set = false;
};

}  // namespace vek
