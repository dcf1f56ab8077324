#pragma once

#include <vek/implements.h>
#include <vek/tracer.h>
#include <vek/tracer_level_filter.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace wirehub::host {

/// Receives committed records, from several threads at once. It must not trace.
using TraceSink = std::function<void(vek::TraceLevel level, std::string_view text)>;

/// A sink that writes each record as a line to standard error.
void TraceToStandardError(vek::TraceLevel level, std::string_view text);

/// Hands the records up to a level to a sink.
///
/// A record that is never committed is reclaimed when the record that was open around it is committed, when 32 more
/// are open on its thread, or when its thread ends.
class Tracer final : public vek::Implements<vek::ITracer, vek::ITracerLevelFilter> {
public:
    Tracer(vek::TraceLevel finestLevel, TraceSink sink) : m_finestLevel(finestLevel), m_sink(std::move(sink)) {}

    vek::result_t GetMessageBuffer(vek::TraceLevel level, char** buffer, std::uint32_t size) noexcept override;
    vek::result_t CommitMessage(char* buffer, std::uint32_t length) noexcept override;
    vek::TraceLevel GetFinestLevel() const noexcept override { return m_finestLevel; }

    /// Records opened and neither committed nor reclaimed yet, on every thread.
    std::size_t OpenRecords() const;

    struct Record {
        vek::TraceLevel level;
        std::vector<char> text;
    };

    /// The open records of each thread, the oldest first. Shared with the threads, which drop theirs as they end.
    struct Records {
        mutable std::mutex mutex;
        std::map<std::thread::id, std::vector<Record>> byThread;
    };

private:
    char* Open(vek::TraceLevel level, std::uint32_t size);
    char* Grow(const char* buffer, std::uint32_t size);

    const vek::TraceLevel m_finestLevel;
    const TraceSink m_sink;
    const std::shared_ptr<Records> m_records = std::make_shared<Records>();
};

}  // namespace wirehub::host
