#include "crypto/digest.h"

#include <openssl/evp.h>

namespace wirehub::crypto {

std::optional<Md5> Md5Digest(vek::bytes_view_t bytes) noexcept {
    // Looked up at each call: the digest lives in the crypto module, which may be loaded anew at another address.
    const EVP_MD* md5 = EVP_get_digestbyname("MD5");
    Md5 digest;
    if (md5 == nullptr || EVP_Digest(bytes.data(), bytes.size(), digest.data(), nullptr, md5, nullptr) != 1)
        return std::nullopt;
    return digest;
}

}  // namespace wirehub::crypto
