#include "tls/security_level.h"

#include <openssl/ssl.h>

#include <algorithm>
#include <optional>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include "tls/tls_config_convert.h"

namespace wirehub::tls {
namespace {

/// The strength of a 1024-bit RSA, DSA or DH key.
constexpr int kFloorBits = 80;

/// OpenSSL's question whether a suite, a key or an algorithm of the handshake is strong enough.
template <bool AllowAnonymous, bool AllowUnencrypted>
int IsAboveFloor(const SSL*, const SSL_CTX*, int operation, int bits, int, void* subject, void*) {
    switch (operation) {
    case SSL_SECOP_CIPHER_SUPPORTED:
    case SSL_SECOP_CIPHER_SHARED:
    case SSL_SECOP_CIPHER_CHECK:
        return (AllowAnonymous || SSL_CIPHER_get_auth_nid(static_cast<const SSL_CIPHER*>(subject)) != NID_auth_null) &&
               (AllowUnencrypted || bits >= kFloorBits);
    case SSL_SECOP_TMP_DH:
        return bits >= kFloorBits;
    default:
        return true;
    }
}

int FindWeakness(X509* certificate, int depth, bool isTop) {
    const EVP_PKEY* key = X509_get0_pubkey(certificate);
    if (!key || EVP_PKEY_get_security_bits(key) < kFloorBits)
        return depth == 0 ? X509_V_ERR_EE_KEY_TOO_SMALL : X509_V_ERR_CA_KEY_TOO_SMALL;

    // Nothing rests on the signature of the top certificate.
    int digest = NID_undef;
    X509_get_signature_info(certificate, &digest, nullptr, nullptr, nullptr);
    const bool isBroken = digest == NID_md5 || digest == NID_md4 || digest == NID_md2;
    return isBroken && !isTop ? X509_V_ERR_CA_MD_TOO_WEAK : X509_V_OK;
}

/// OpenSSL 3.0 loses the policy constraints that it decodes from a certificate without certificate policies, the first
/// time it checks policies along a chain of it: its policy cache returns early for such a certificate, before it frees
/// them. A program that frees every object of the verification loses them all the same; so do both stacks, a few dozen
/// bytes for each such certificate that a server sends. No suppression can name the loss, as OpenSSL's frames have no
/// frame pointers; so while this lives over the verification of such a chain, LeakSanitizer overlooks what the thread
/// allocates. Any other chain stays watched.
struct [[maybe_unused]] PolicyLeaksExpected {
#ifdef __SANITIZE_ADDRESS__
    explicit PolicyLeaksExpected(X509_STORE_CTX* verification) {
        const auto constrainsWithoutPolicies = [](const X509* certificate) {
            return X509_get_ext_by_NID(certificate, NID_policy_constraints, -1) >= 0 &&
                   X509_get_ext_by_NID(certificate, NID_certificate_policies, -1) < 0;
        };
        bool expected = constrainsWithoutPolicies(X509_STORE_CTX_get0_cert(verification));
        const STACK_OF(X509)* untrusted = X509_STORE_CTX_get0_untrusted(verification);
        for (int index = 0; !expected && index < sk_X509_num(untrusted); ++index)
            expected = constrainsWithoutPolicies(sk_X509_value(untrusted, index));
        if (expected)
            disabler.emplace();
    }

    std::optional<__lsan::ScopedDisabler> disabler;
#else
    explicit PolicyLeaksExpected(X509_STORE_CTX*) {}
#endif
};

/// Verifies the chain as OpenSSL does: the callback where no floor is added.
int VerifyChain(X509_STORE_CTX* verification, void* = nullptr) {
    const PolicyLeaksExpected expected(verification);
    return X509_verify_cert(verification);
}

}  // namespace

int VerifyChainWithFloor(X509_STORE_CTX* verification, void*) {
    if (VerifyChain(verification) <= 0)
        return 0;
    const STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(verification);
    const int size = sk_X509_num(chain);
    for (int depth = 0; depth < size; ++depth) {
        X509* certificate = sk_X509_value(chain, depth);
        const int error = FindWeakness(certificate, depth, depth == size - 1);
        if (error == X509_V_OK)
            continue;
        X509_STORE_CTX_set_error(verification, error);
        X509_STORE_CTX_set_error_depth(verification, depth);
        X509_STORE_CTX_set_current_cert(verification, certificate);
        if (!X509_STORE_CTX_get_verify_cb(verification)(0, verification))
            return 0;
    }
    return 1;
}

void SetSecurityLevel(SSL_CTX* context, TlsVersion lowestVersion, std::span<const int> signatureNids,
                      vek::string_view_t cipherList) {
    const bool anonymous = tls_config_convert::ListContains(cipherList, "aNULL");
    const bool unencrypted =
        tls_config_convert::ListContains(cipherList, "eNULL") || cipherList.find("NULL-") != cipherList.npos;

    // Level 1 refuses SHA-1, with which TLS 1.0 and 1.1 sign their handshakes.
    const bool needsSha1 =
        lowestVersion == TlsVersion::kTls10 || std::ranges::count(signatureNids, NID_sha1WithRSAEncryption) != 0;
    if (!needsSha1 && !anonymous && !unencrypted) {
        SSL_CTX_set_security_level(context, 1);
        SSL_CTX_set_cert_verify_callback(context, VerifyChain, nullptr);
        return;
    }

    constexpr decltype(&IsAboveFloor<false, false>) kFloors[2][2] = {
        {IsAboveFloor<false, false>, IsAboveFloor<false, true>}, {IsAboveFloor<true, false>, IsAboveFloor<true, true>}};
    SSL_CTX_set_security_level(context, 0);
    SSL_CTX_set_security_callback(context, kFloors[anonymous][unencrypted]);
    SSL_CTX_set_cert_verify_callback(context, VerifyChainWithFloor, nullptr);
}

}  // namespace wirehub::tls
