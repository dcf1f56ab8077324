/*
 * Hashes values with SHA-256 through OpenSSL, and draws random bytes where a digest must match no
 * other.
 */
#include "tls/fingerprint.h"

#include <openssl/rand.h>

#include "vek/error/check.h"

namespace wirehub::tls {

Fingerprint::Fingerprint() {
    VEK_CHECK(m_context && EVP_DigestInit_ex(m_context.get(), EVP_sha256(), nullptr) == 1);
}

void Fingerprint::AddBytes(const void* data, std::size_t size) {
    VEK_CHECK(EVP_DigestUpdate(m_context.get(), data, size) == 1);
}

Digest Fingerprint::Finish() {
    Digest digest;
    // Fills all 32 bytes and ends the context, which takes no more values.
    VEK_CHECK(EVP_DigestFinal_ex(m_context.get(), digest.data(), nullptr) == 1);
    return digest;
}

Digest MakeUniqueDigest() {
    Digest digest;
    VEK_CHECK(RAND_bytes(digest.data(), digest.size()) == 1);
    return digest;
}

}  // namespace wirehub::tls
