#pragma once

#include <vek/containers.h>

#include <mutex>
#include <set>

namespace vek {

/// A set of texts that is safe from any thread.
class LockedStringSet {
public:
    /// Returns whether the text was new.
    bool Insert(string_view_t text) {
        const std::lock_guard lock(m_mutex);
        return m_texts.emplace(text).second;
    }

    /// Returns whether the text was there.
    bool Erase(string_view_t text) {
        const std::lock_guard lock(m_mutex);
        const auto found = m_texts.find(text);
        if (found == m_texts.end())
            return false;
        m_texts.erase(found);
        return true;
    }

    bool Contains(string_view_t text) const {
        const std::lock_guard lock(m_mutex);
        return m_texts.contains(text);
    }

private:
    mutable std::mutex m_mutex;
    std::set<string_t, std::less<>> m_texts;
};

}  // namespace vek
