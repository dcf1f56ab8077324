#pragma once

#include <mutex>
#include <shared_mutex>

namespace vek {

/// A reader-writer lock, for std::shared_lock and std::lock_guard, that lets no reader in while a writer waits.
/// It is not recursive.
class RwLock {
public:
    void lock() {
        const std::lock_guard entrance(m_entrance);
        m_lock.lock();
    }

    void lock_shared() {
        const std::lock_guard entrance(m_entrance);
        m_lock.lock_shared();
    }

    void unlock() { m_lock.unlock(); }
    void unlock_shared() { m_lock.unlock_shared(); }

private:
    std::mutex m_entrance;  ///< Held by a waiting writer, so that later readers queue behind it.
    std::shared_mutex m_lock;
};

}  // namespace vek
