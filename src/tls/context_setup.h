#pragma once

#include <openssl/types.h>
#include <vek/tracer.h>
#include <wirehub/tls_config.h>
#include <wirehub/trusted_time.h>

#include <optional>

// The settings of an SSL_CTX. What OpenSSL refuses throws vek::kNotSupported, and an empty list changes nothing.

namespace wirehub::tls {

/// Also switches on OpenSSL's workarounds for faulty peers.
void SetTlsVersion(SSL_CTX* context, TlsVersion lowest);

/// Sets the suites of TLS 1.3 too, when the list names any.
void SetCipherList(vek::ITracer* tracer, SSL_CTX* context, const vek::string_t& list);

void SetGroupsList(vek::ITracer* tracer, SSL_CTX* context, const vek::string_t& list);

/// Has chains judged by the constraints that their authorities put on certificate policies (RFC 5280, 6.1), with
/// the default inputs: any policy is acceptable and none is asked for, so a chain is refused only when it requires an
/// explicit policy itself and no policy holds along the whole of it.
void SetPolicyChecking(SSL_CTX* context);

/// Has certificates judged as of the provider's time, and returns it: nothing without a provider or when it fails.
std::optional<vek::datetime::DateTime> SetTrustedTime(vek::ITracer* tracer, SSL_CTX* context,
                                                      ITrustedTimeProvider* provider);

}  // namespace wirehub::tls
