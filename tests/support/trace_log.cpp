/*
 * Stores each trace under one mutex and wakes the waiting threads, which count the matching
 * records again.
 */
#include "support/trace_log.h"

#include <algorithm>

#include "support/expect.h"

namespace wirehub::test {

void TraceLog::Add(vek::TraceLevel level, std::string_view text) {
    const std::lock_guard lock(m_mutex);
    m_records.push_back({level, std::string(text)});
    m_added.notify_all();
}

std::size_t TraceLog::Count(std::string_view fragment, std::optional<vek::TraceLevel> level) const {
    const std::lock_guard lock(m_mutex);
    return CountLocked(fragment, level);
}

bool TraceLog::WaitFor(std::string_view fragment, std::size_t count) const {
    std::unique_lock lock(m_mutex);
    // The condition is checked before the first wait, so records already present count. It runs
    // with the mutex held and therefore must use CountLocked, as Count would lock the mutex a
    // second time.
    return m_added.wait_for(lock, kPatience, [&] { return CountLocked(fragment, {}) >= count; });
}

// Returns copies, so the caller can read them while other threads go on adding.
std::vector<std::string> TraceLog::Texts() const {
    const std::lock_guard lock(m_mutex);
    std::vector<std::string> texts;
    for (const Record& record : m_records)
        texts.push_back(record.text);
    return texts;
}

// The caller holds m_mutex. A record counts once however often it contains the fragment, and an
// empty fragment matches every record.
std::size_t TraceLog::CountLocked(std::string_view fragment, std::optional<vek::TraceLevel> level) const {
    return std::ranges::count_if(m_records, [&](const Record& record) {
        return (!level || record.level == *level) && record.text.find(fragment) != std::string::npos;
    });
}

}  // namespace wirehub::test
