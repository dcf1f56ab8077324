#pragma once

#include <openssl/types.h>
#include <vek/containers.h>

namespace wirehub::tls {

/// Whether a certificate is for `host`, by RFC 2818: an address must be among its alternative addresses and a name must
/// match one of its alternative names. Failing that, even where it has such entries, its last common name is tried.
bool MatchesHostName(const X509* certificate, vek::string_view_t host);

/// Compares without regard to case; a "*" stands for any characters within one label.
bool MatchesNamePattern(vek::string_view_t pattern, vek::string_view_t name) noexcept;

}  // namespace wirehub::tls
