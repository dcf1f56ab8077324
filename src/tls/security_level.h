#pragma once

#include <openssl/types.h>
#include <wirehub/tls_config.h>

namespace wirehub::tls {

/// Puts the client's settings in the place of the system's security level, which would refuse old protocols and small
/// keys before the module's policy saw them. The level falls no lower than the settings need, and even at 0 there is a
/// floor: keys under 1024 bits and MD5 signatures are verification errors, and suites without authentication or
/// encryption are offered only when the cipher list names them.
void SetSecurityLevel(SSL_CTX* context, TlsVersion lowestVersion, std::span<const int> signatureNids,
                      vek::string_view_t cipherList);

/// Verifies the chain as OpenSSL does, then reports its weaknesses to the verify callback as level 1 would have.
int VerifyChainWithFloor(X509_STORE_CTX* verification, void* unused = nullptr);

}  // namespace wirehub::tls
