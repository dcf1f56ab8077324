#pragma once

#include <openssl/types.h>
#include <vek/memory_cryptor.h>
#include <vek/tracer.h>
#include <wirehub/tls_config.h>

namespace wirehub::tls {

/// Installs a client certificate whose key is given outright. Throws kInvalidPeerCertificate when OpenSSL refuses one
/// of the two or the key does not decrypt.
void SetupClientCertificateAuth(vek::ITracer* tracer, SSL_CTX* context, const ClientAuth& auth,
                                vek::IMemoryCryptor& cryptor);

}  // namespace wirehub::tls
