#include "vek/trace/prefixed_tracer.h"

#include <vek/implements.h>
#include <vek/tracer_level_filter.h>

#include <algorithm>

#include "vek/text/format.h"
#include "vek/trace/stream.h"
#include "vek/trace/tracer_ref.h"

namespace vek {
namespace {

class SilentTracer final : public UncountedObject<ITracer> {
public:
    result_t GetMessageBuffer(TraceLevel, char**, std::uint32_t) noexcept override { return kNotSupported; }
    result_t CommitMessage(char*, std::uint32_t) noexcept override { return kNotSupported; }
};

/// Lets a new prefixed tracer write straight to the host's, so that a refused level costs the same at any depth.
struct ITracerPrefix : Interface<0x9397b017> {
    virtual string_view_t GetPrefix() const noexcept = 0;
    virtual ITracer* GetTarget() const noexcept = 0;
};

/// Keeps room for its prefix in front of every buffer it hands out.
class PrefixedTracer final : public Implements<ITracer, ITracerPrefix, ITracerLevelFilter> {
public:
    PrefixedTracer(ITracer* parent, string_view_t name) : m_target(parent) {
        if (const auto prefixed = TryQueryInterface<ITracerPrefix>(parent)) {
            m_target = prefixed->GetTarget();
            m_prefix = prefixed->GetPrefix();
        }
        // A prefixed parent answers for its target.
        if (const auto filter = TryQueryInterface<ITracerLevelFilter>(parent))
            m_finestLevel = filter->GetFinestLevel();
        m_prefix.append(name).push_back('\t');
    }

    result_t GetMessageBuffer(TraceLevel level, char** buffer, std::uint32_t size) noexcept override {
        // A request traces dozens of records at levels that are off, each of which would cost a call to the host.
        if (!*buffer && level > m_finestLevel)
            return kTraceLevelProhibited;
        if (size > std::numeric_limits<std::uint32_t>::max() - PrefixSize())
            return kInvalidSize;
        char* record = *buffer ? *buffer - PrefixSize() : nullptr;
        const result_t result = m_target->GetMessageBuffer(level, &record, size + PrefixSize());
        *buffer = record ? record + PrefixSize() : nullptr;
        return result;
    }

    result_t CommitMessage(char* buffer, std::uint32_t length) noexcept override {
        char* record = buffer - PrefixSize();
        std::ranges::copy(m_prefix, record);
        return m_target->CommitMessage(record, length + PrefixSize());
    }

    string_view_t GetPrefix() const noexcept override { return m_prefix; }
    ITracer* GetTarget() const noexcept override { return m_target.get(); }
    TraceLevel GetFinestLevel() const noexcept override { return m_finestLevel; }

private:
    std::uint32_t PrefixSize() const noexcept { return static_cast<std::uint32_t>(m_prefix.size()); }

    objptr_t<ITracer> m_target;
    string_t m_prefix;
    /// Without the target's word for it, the target decides each record.
    TraceLevel m_finestLevel = kEveryTraceLevel;
};

std::uint16_t LowAddressBits(const void* instance) noexcept {
    return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(instance));
}

}  // namespace

ITracer* NullTracer() noexcept {
    static constinit SilentTracer tracer;
    return &tracer;
}

objptr_t<ITracer> MakePrefixedTracer(const objptr_t<ITracer>& parent, string_view_t name) {
    if (!parent)
        return NullTracer();
    return MakeObject<PrefixedTracer>(parent.get(), name);
}

string_t MakeInstanceTracerName(string_view_t name, const void* instance) {
    string_t text(name);
    text.append(name.empty() ? "0x" : " 0x");
    text::AppendNumber(text, LowAddressBits(instance), {.base = 16});
    return text;
}

trace::Stream& operator<<(trace::Stream& stream, InstanceName name) noexcept {
    return stream << trace::Hex(LowAddressBits(name.instance)) << '\t';
}

}  // namespace vek
