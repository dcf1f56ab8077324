#pragma once

#include <openssl/x509.h>
#include <vek/containers.h>

namespace wirehub::tls {

/// Whether the leaf, which comes first in `chain`, is for `host`, by RFC 6125 as OpenSSL's X509_check_host and
/// X509_check_ip apply it. An address matches only an address among the alternative names. A name matches an
/// alternative DNS name, and the last resort of the common name counts only where there is none; a wildcard stands for
/// the whole left-most label of a name with at least two labels after it. Neither that common name nor a wildcard
/// reaches beyond the name constraints of the issuers.
/// The name's one final dot is not part of it.
bool MatchesHostName(const STACK_OF(X509) * chain, vek::string_view_t host);

/// The server name that a client sends for `host`: none for an address, a literal in brackets (with a zone, say) or a
/// name with an empty label, and a name without its final dot, as RFC 6066, section 3, has it.
vek::string_view_t ServerNameToSend(vek::string_view_t host) noexcept;

}  // namespace wirehub::tls
