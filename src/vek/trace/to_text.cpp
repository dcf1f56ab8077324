#include "vek/trace/to_text.h"

namespace vek::trace::detail {

result_t TextCollector::GetMessageBuffer(TraceLevel, char** buffer, std::uint32_t size) noexcept {
    try {
        m_text.resize(size);
        *buffer = m_text.data();
        return kOk;
    } catch (...) {
        m_outOfMemory = true;
        return kOutOfMemory;
    }
}

result_t TextCollector::CommitMessage(char*, std::uint32_t length) noexcept {
    m_text.erase(length);
    return kOk;
}

string_t TextCollector::Take() {
    if (m_outOfMemory)
        throw std::bad_alloc();
    return std::move(m_text);
}

}  // namespace vek::trace::detail
