#pragma once

#include <openssl/x509.h>
#include <vek/containers.h>

namespace wirehub::tls {

/// Whether the leaf, which comes first in `chain`, is for `host`, by RFC 2818: an address must be among its alternative
/// addresses and a name must match one of its alternative names. Failing that, even where it has such entries, its last
/// common name is tried. Neither that name nor a wildcard reaches beyond the name constraints of the issuers.
bool MatchesHostName(const STACK_OF(X509) * chain, vek::string_view_t host);

/// Compares without regard to case; a "*" stands for any characters within one label.
bool MatchesNamePattern(vek::string_view_t pattern, vek::string_view_t name) noexcept;

}  // namespace wirehub::tls
