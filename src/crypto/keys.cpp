/*
 * Reads private keys from PEM text, names key types for display, and copies the public half of RSA
 * and DSA keys. The copies go through DER: ToDer writes only the public fields and FromDer builds
 * a fresh object from them.
 */
#include "crypto/keys.h"

#include <openssl/pem.h>

#include "crypto/bio.h"
#include "crypto/der.h"

namespace wirehub::crypto {

int RefusePassword(char*, int, int, void*) {
    // A length of zero would stand for an empty password, while a negative one makes the read
    // fail.
    return -1;
}

KeyPtr ReadPemPrivateKey(vek::string_view_t pem) {
    return KeyPtr(PEM_read_bio_PrivateKey(MakeReadingBio(vek::AsBytes(pem)).get(), nullptr, RefusePassword, nullptr));
}

vek::string_view_t PkeyTypeName(int type) noexcept {
    // clang-format off
    switch (type) {
    case EVP_PKEY_NONE: return "NONE";
    case EVP_PKEY_RSA: return "RSA";
    case EVP_PKEY_RSA2: return "RSA2";
    case EVP_PKEY_DH: return "DH";
    case EVP_PKEY_DSA: return "DSA";
    case EVP_PKEY_DSA1: return "DSA1";
    case EVP_PKEY_DSA2: return "DSA2";
    case EVP_PKEY_DSA3: return "DSA3";
    case EVP_PKEY_DSA4: return "DSA4";
    case EVP_PKEY_EC: return "EC";
    case EVP_PKEY_HMAC: return "HMAC";
    case EVP_PKEY_CMAC: return "CMAC";
    case EVP_PKEY_DHX: return "DHX";
    case EVP_PKEY_TLS1_PRF: return "TLS1_PRF";
    case EVP_PKEY_HKDF: return "HKDF";
    default: return "unknown";
    }
    // clang-format on
}

// The PKCS #1 public form has the modulus and the exponent only, so no private number can reach
// the copy, whatever `key` holds.
RsaPtr DupRsaPublicKey(const RSA* key) {
    return FromDer<RsaPtr>(d2i_RSAPublicKey, ToDer(i2d_RSAPublicKey, key));
}

DsaPtr DupDsaPublicKey(const DSA* key) {
    return FromDer<DsaPtr>(d2i_DSAPublicKey, ToDer(i2d_DSAPublicKey, key));
}

}  // namespace wirehub::crypto
