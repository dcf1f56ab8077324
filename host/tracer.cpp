#include "host/tracer.h"

#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/file.h"

#include "vek/error/guard.h"
#include "vek/trace/prefixed_tracer.h"

namespace wirehub::host {
namespace {

/// A record opens inside another only while an operand is evaluated, so one this far down has been abandoned.
constexpr std::size_t kMaxOpenRecordsPerThread = 32;

auto FindRecord(auto& records, const char* buffer) {
    return std::ranges::find_if(records, [buffer](const auto& record) { return record.text.data() == buffer; });
}

/// The tracers that hold records of this thread, which it takes back from them as it ends.
class ThreadRecords {
public:
    ThreadRecords() = default;
    ThreadRecords(const ThreadRecords&) = delete;
    ThreadRecords& operator=(const ThreadRecords&) = delete;

    ~ThreadRecords() {
        for (const std::weak_ptr<Tracer::Records>& held : m_holders) {
            if (const auto records = held.lock()) {
                const std::lock_guard lock(records->mutex);
                records->byThread.erase(std::this_thread::get_id());
            }
        }
    }

    void Add(const std::shared_ptr<Tracer::Records>& records) {
        const auto same = [&](const auto& held) { return !held.owner_before(records) && !records.owner_before(held); };
        if (std::ranges::any_of(m_holders, same))
            return;
        // Tracers that have gone make room for the new one.
        std::erase_if(m_holders, [](const auto& held) { return held.expired(); });
        m_holders.push_back(records);
    }

private:
    std::vector<std::weak_ptr<Tracer::Records>> m_holders;
};

thread_local ThreadRecords t_threadRecords;

}  // namespace

void TraceToStandardError(vek::TraceLevel level, std::string_view text) {
    // One write a record, so that records of several threads do not mix.
    const std::string line = std::to_string(static_cast<unsigned>(level)) + '\t' + std::string(text) + '\n';
    std::size_t written = 0;
    platform::WriteAll(STDERR_FILENO, line.data(), line.size(), written);
}

vek::result_t Tracer::GetMessageBuffer(vek::TraceLevel level, char** buffer, std::uint32_t size) noexcept {
    if (!*buffer && level > m_finestLevel)
        return vek::kTraceLevelProhibited;
    return vek::Guard(vek::NullTracer(), [&] {
        *buffer = *buffer ? Grow(*buffer, size) : Open(level, size);
        return *buffer ? vek::kOk : vek::kInvalidArgument;
    });
}

vek::result_t Tracer::CommitMessage(char* buffer, std::uint32_t length) noexcept {
    return vek::Guard(vek::NullTracer(), [&] {
        std::unique_lock lock(m_records->mutex);
        const auto thread = m_records->byThread.find(std::this_thread::get_id());
        if (thread == m_records->byThread.end())
            return vek::kInvalidArgument;
        auto& records = thread->second;
        const auto found = FindRecord(records, buffer);
        if (found == records.end() || length > found->text.size())
            return vek::kInvalidArgument;

        // The records opened inside this one have ended without a commit.
        const Record record = std::move(*found);
        records.erase(found, records.end());
        if (records.empty())
            m_records->byThread.erase(thread);
        // The sink may be slow; the other threads need not wait for it.
        lock.unlock();
        m_sink(record.level, {record.text.data(), length});
        return vek::kOk;
    });
}

std::size_t Tracer::OpenRecords() const {
    const std::lock_guard lock(m_records->mutex);
    std::size_t count = 0;
    for (const auto& [thread, records] : m_records->byThread)
        count += records.size();
    return count;
}

char* Tracer::Open(vek::TraceLevel level, std::uint32_t size) {
    std::unique_lock lock(m_records->mutex);
    auto& records = m_records->byThread[std::this_thread::get_id()];
    const bool first = records.empty();
    if (records.size() == kMaxOpenRecordsPerThread)
        records.erase(records.begin());
    records.push_back({level, std::vector<char>(size)});
    char* const text = records.back().text.data();
    lock.unlock();
    if (first)
        t_threadRecords.Add(m_records);
    return text;
}

char* Tracer::Grow(const char* buffer, std::uint32_t size) {
    const std::lock_guard lock(m_records->mutex);
    const auto thread = m_records->byThread.find(std::this_thread::get_id());
    if (thread == m_records->byThread.end())
        return nullptr;
    const auto found = FindRecord(thread->second, buffer);
    if (found == thread->second.end())
        return nullptr;
    found->text.resize(std::max<std::size_t>(size, found->text.size()));
    return found->text.data();
}

}  // namespace wirehub::host
