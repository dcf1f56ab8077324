#pragma once

#include <vek/containers.h>
#include <vek/date_time.h>

namespace wirehub::revocation {

// The contents of ASN.1's two time types. A time without a zone is local. A text that ends early is kBufferTooSmall and
// a malformed one kInvalidArgument; a time that the calendar does not have throws TimeSystemError.

vek::result_t ParseUtcTime(vek::string_view_t text, vek::datetime::DateTime& time);
vek::result_t ParseGeneralizedTime(vek::string_view_t text, vek::datetime::DateTime& time);

}  // namespace wirehub::revocation
