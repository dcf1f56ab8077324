#pragma once

#include <vek/implements.h>

#include "vek/trace/trace.h"

namespace vek::trace {
namespace detail {

/// A tracer for a single record, which it keeps as a string.
class TextCollector final : public UncountedObject<ITracer> {
public:
    result_t GetMessageBuffer(TraceLevel level, char** buffer, std::uint32_t size) noexcept override;
    result_t CommitMessage(char* buffer, std::uint32_t length) noexcept override;

    /// Throws std::bad_alloc when some of the text found no room.
    string_t Take();

private:
    string_t m_text;
    bool m_outOfMemory = false;
};

}  // namespace detail

/// The parts, one after the other, as a trace record would show them.
template <class... Parts>
string_t ToText(const Parts&... parts) {
    if constexpr (sizeof...(Parts) == 0) {
        return {};
    } else {
        detail::TextCollector collector;
        if (auto record = RecordHolder::Open(&collector, TraceLevel::kError)) {
            Stream stream(record);
            (stream << ... << parts).Commit();
        }
        return collector.Take();
    }
}

}  // namespace vek::trace
