#pragma once

#include <wirehub/revocation.h>

#include "vek/trace/stream.h"

namespace wirehub::tls {

/// What a request reports when the verification or the revocation check of its server failed with `result`;
/// kOutOfMemory stays itself.
vek::result_t ToRevocationCheckResult(vek::result_t result) noexcept;

/// A policy as a trace operand: its number and the names of its methods.
struct TraceRevocationPolicy {
    CheckPolicy policy;
};

vek::trace::Stream& operator<<(vek::trace::Stream& stream, TraceRevocationPolicy operand);

}  // namespace wirehub::tls
