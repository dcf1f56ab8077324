#include "platform/system_lookup.h"

#include <cstddef>
#include <map>
#include <mutex>
#include <new>
#include <string>

#include "platform/pinned_thread.h"

namespace platform {
namespace {

/// The lookups that run, each with those who wait for its answer. Plain memory of the process: a lookup may outlive
/// every object of the host's.
class RunningLookups {
public:
    void Join(std::string_view name, SystemAnswerHandler done) {
        std::unique_lock lock(m_mutex);
        if (const auto running = m_waiting.find(name); running != m_waiting.end()) {
            running->second.push_back(std::move(done));
            return;
        }
        // Whatever cannot be made leaves no waiter behind.
        std::function<void()> work = [this, key = std::string(name)] { LookUp(key); };
        const auto entry = m_waiting.try_emplace(std::string(name)).first;
        try {
            entry->second.push_back(std::move(done));
        } catch (...) {
            m_waiting.erase(entry);
            throw;
        }
        lock.unlock();
        if (!StartPinnedThread(std::move(work)))
            Answer(name, {.failure = vek::kOutOfMemory});
    }

private:
    void LookUp(const std::string& name) noexcept {
        SystemAnswer answer;
        const auto asked = std::chrono::steady_clock::now();
        try {
            answer.status = LookUpAddresses(name.c_str(), vek::network::IpFamily::kNone, answer.addresses);
        } catch (const std::bad_alloc&) {
            answer = {.failure = vek::kOutOfMemory};
        }
        answer.took = std::chrono::steady_clock::now() - asked;
        Answer(name, answer);
    }

    void Answer(std::string_view name, const SystemAnswer& answer) noexcept {
        std::vector<SystemAnswerHandler> waiting;
        {
            const std::lock_guard lock(m_mutex);
            const auto entry = m_waiting.find(name);
            waiting = std::move(entry->second);
            m_waiting.erase(entry);
        }
        for (const SystemAnswerHandler& done : waiting)
            done(answer);
    }

    std::mutex m_mutex;
    std::map<std::string, std::vector<SystemAnswerHandler>, std::less<>> m_waiting;
};

RunningLookups& Running() {
    // Never destroyed, since a lookup may answer while the process ends and its static objects go. The pinned threads
    // keep the module loaded, so nothing is left here when it unloads.
    alignas(RunningLookups) static std::byte storage[sizeof(RunningLookups)];
    static RunningLookups* const running = new (storage) RunningLookups;
    return *running;
}

}  // namespace

void LookUpSystemAddresses(std::string_view name, SystemAnswerHandler done) {
    Running().Join(name, std::move(done));
}

}  // namespace platform
