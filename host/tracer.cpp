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
        const std::lock_guard lock(m_mutex);
        *buffer = *buffer ? Grow(*buffer, size) : Open(level, size);
        return *buffer ? vek::kOk : vek::kInvalidArgument;
    });
}

vek::result_t Tracer::CommitMessage(char* buffer, std::uint32_t length) noexcept {
    return vek::Guard(vek::NullTracer(), [&] {
        std::unique_lock lock(m_mutex);
        auto& records = m_openRecords[std::this_thread::get_id()];
        const auto found = FindRecord(records, buffer);
        if (found == records.end() || length > found->text.size())
            return vek::kInvalidArgument;

        const Record record = std::move(*found);
        records.erase(found);
        if (records.empty())
            m_openRecords.erase(std::this_thread::get_id());
        // The sink may be slow; the other threads need not wait for it.
        lock.unlock();
        m_sink(record.level, {record.text.data(), length});
        return vek::kOk;
    });
}

char* Tracer::Open(vek::TraceLevel level, std::uint32_t size) {
    auto& records = m_openRecords[std::this_thread::get_id()];
    if (records.size() == kMaxOpenRecordsPerThread)
        records.erase(records.begin());
    records.push_back({level, std::vector<char>(size)});
    return records.back().text.data();
}

char* Tracer::Grow(const char* buffer, std::uint32_t size) {
    auto& records = m_openRecords[std::this_thread::get_id()];
    const auto found = FindRecord(records, buffer);
    if (found == records.end())
        return nullptr;
    found->text.resize(std::max<std::size_t>(size, found->text.size()));
    return found->text.data();
}

}  // namespace wirehub::host
