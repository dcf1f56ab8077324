#pragma once

#include <openssl/asn1.h>
#include <vek/date_time.h>

#include <optional>

namespace wirehub::revocation {

/// Nothing for null, and for a text that is no time.
std::optional<vek::datetime::DateTime> GeneralizedTimeToDateTime(const ASN1_GENERALIZEDTIME* time);

}  // namespace wirehub::revocation
