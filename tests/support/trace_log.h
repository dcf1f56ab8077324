#pragma once

#include <vek/tracer.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace wirehub::test {

/// The trace records of a test. Safe from any thread.
class TraceLog {
public:
    void Add(vek::TraceLevel level, std::string_view text);

    /// The number of records that contain `fragment`, at the given level or at any.
    std::size_t Count(std::string_view fragment, std::optional<vek::TraceLevel> level = {}) const;
    bool Contains(std::string_view fragment, std::optional<vek::TraceLevel> level = {}) const {
        return Count(fragment, level) != 0;
    }

    /// Waits until `count` records contain `fragment`.
    [[nodiscard]] bool WaitFor(std::string_view fragment, std::size_t count = 1) const;

    std::vector<std::string> Texts() const;

private:
    struct Record {
        vek::TraceLevel level;
        std::string text;
    };

    std::size_t CountLocked(std::string_view fragment, std::optional<vek::TraceLevel> level) const;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_added;
    std::vector<Record> m_records;
};

}  // namespace wirehub::test
