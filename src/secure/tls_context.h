#pragma once

#include <vek/remoting_security.h>
#include <vek/tracer.h>

#include "crypto/handles.h"

// The OpenSSL context for each kind of TLS settings. The caller holds the crypto loader; bad settings are thrown.

namespace wirehub::secure {

using vek::remoting::iana_cipher_suite::cipher_suite;

crypto::SslContextPtr MakeContext(const vek::remoting::TlsServerSecurity& settings);
crypto::SslContextPtr MakeContext(const vek::remoting::TlsClientSecurity& settings);
crypto::SslContextPtr MakeContext(vek::ITracer* tracer, const vek::remoting::TlsPskServerSecurity& settings);

/// Also gives the name of the one suite that is allowed.
crypto::SslContextPtr MakeContext(vek::ITracer* tracer, const vek::remoting::TlsPskClientSecurity& settings,
                                  std::string& allowedSuites);

/// The suite itself, or the one that DefaultPskCipherSuite stands for.
cipher_suite ResolveDefault(cipher_suite suite) noexcept;
cipher_suite SuiteOf(const SSL_CIPHER* cipher);

}  // namespace wirehub::secure
