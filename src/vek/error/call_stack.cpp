/*
 * Captures return addresses and later prints them relative to the module that holds them, so that
 * a line does not depend on where the module was loaded.
 */
#include "vek/error/call_stack.h"

#include <array>

#include "platform/library.h"
#include "platform/thread.h"
#include "vek/trace/to_text.h"

namespace vek {
namespace {

constexpr std::size_t kSkippedFrames = 3;
constexpr std::size_t kMostFrames = 62;

string_t DescribeFrame(const void* frame) {
    const auto address = reinterpret_cast<std::uintptr_t>(frame);
    const auto module = platform::FindModuleOf(frame);
    // An address for which no module is found is printed bare, in hexadecimal.
    if (!module)
        return trace::ToText(trace::Base::kHex, address);

    // Without a slash rfind gives npos, and npos + 1 is 0, so the whole path stays.
    string_t text(string_view_t(module->path).substr(module->path.rfind('/') + 1));
    text += '!';
    for (const std::uint8_t byte : AsBytes(module->buildId))
        text::AppendNumber(text, byte, {.width = 2, .base = 16, .fill = '0'});
    return text + trace::ToText('!', trace::Base::kHex, address - module->base);
}

}  // namespace

CallStack CallStack::Capture() {
    std::array<void*, kSkippedFrames + kMostFrames> frames{};
    const std::size_t count = platform::CaptureCallStack(frames);
    CallStack stack;
    // The min keeps the range valid for a stack of fewer than kSkippedFrames frames, which gives
    // an empty list.
    stack.m_frames.assign(frames.begin() + std::min(count, kSkippedFrames), frames.begin() + count);
    return stack;
}

string_t CallStack::Describe() const {
    string_t text;
    for (std::size_t index = 0; index < m_frames.size(); ++index)
        text += trace::ToText(text::Formatted{index, {.width = 2}}, "# ", DescribeFrame(m_frames[index]), '\n');
    return text;
}

}  // namespace vek
