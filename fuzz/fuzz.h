#pragma once

#include <vek/containers.h>
#include <vek/implements.h>
#include <vek/tracer.h>

#include <cstdlib>

#include "host/tracer.h"
#include "vek/error/guard.h"
#include "vek/trace/prefixed_tracer.h"

namespace wirehub::fuzz {

/// What each target defines.
void Run(vek::bytes_view_t input);

/// Reports a broken promise as a finding.
inline void Require(bool condition) {
    if (!condition)
        std::abort();
}

/// Runs code that may refuse its input by throwing.
inline void Tolerate(auto body) {
    vek::Guard(vek::NullTracer(), [&] { body(); });
}

/// A tracer that wants every level, so that the printers see the input too.
inline vek::ITracer* Tracer() {
    static const auto tracer = vek::MakeObject<host::Tracer>(vek::TraceLevel::kVerbose, [](auto, auto) {});
    return tracer.get();
}

/// Takes a byte off the input, to choose among the ways to run; 0 when there is none.
inline std::uint8_t TakeByte(vek::bytes_view_t& input) {
    return input.empty() ? 0 : std::exchange(input, input.subspan(1)).front();
}

/// The text before the first line break, and that after it.
inline std::pair<vek::string_view_t, vek::string_view_t> TwoLines(vek::bytes_view_t input) {
    const vek::string_view_t text = vek::AsText(input);
    const std::size_t end = text.find('\n');
    return {text.substr(0, end), end == text.npos ? "" : text.substr(end + 1)};
}

}  // namespace wirehub::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    wirehub::fuzz::Run({data, size});
    return 0;
}
