/*
 * Checks single certificates against the module's rules for key size, signature algorithm,
 * extended key usage and TLS features, and translates OpenSSL's verification errors into the
 * module's flags and result codes. The checks answer with a bool and leave the consequence to the
 * caller. CurrentCertificate finds the certificate that a verify callback is about, and the two
 * mapping functions at the end share one table of date errors.
 */
#include "tls/certificate_checks.h"

#include <openssl/err.h>
#include <wirehub/http_result.h>

#include <algorithm>

#include "crypto/der.h"
#include "crypto/handles.h"
#include "crypto/keys.h"

namespace wirehub::tls {
namespace {

using KeyUsagesPtr = platform::UniqueHandle<EXTENDED_KEY_USAGE, EXTENDED_KEY_USAGE_free>;

// For RSA, EVP_PKEY_get_size is the length of the modulus in bytes. A 2048-bit key gives 256,
// which passes a minimum of 256 and fails one of 384. A size that cannot be read fails whatever
// the minimum.
bool CheckRsaSize(vek::ITracer* tracer, const EVP_PKEY* key, std::int64_t minimum) {
    const int size = EVP_PKEY_get_size(key);
    if (size <= 0)
        VEK_TRACE_ERROR(tracer) << ": could not get RSA key";
    else if (size < minimum)
        VEK_TRACE_ERROR(tracer) << " RSA public key length " << size << " < " << minimum;
    else
        VEK_TRACE_DEBUG(tracer) << " RSA public key length " << size << " bytes >= " << minimum;
    return size > 0 && size >= minimum;
}

bool CheckEcSize(vek::ITracer* tracer, const EVP_PKEY* key, std::int64_t minimum) {
    const int bits = EVP_PKEY_get_bits(key);
    // Taken from the bits, since for EC keys EVP_PKEY_get_size gives the longest signature
    // instead. The division rounds down: P-256 gives 32 and P-521 gives 65, so a minimum of 66
    // would refuse P-521.
    const int size = bits / 8;
    VEK_TRACE_DEBUG(tracer) << " EVP_PKEY_bits " << bits << " / " << size << "; minimum is " << minimum;
    if (size == 0 || size >= minimum)
        return true;
    VEK_TRACE_ERROR(tracer) << " EC public key length " << size << " < " << minimum;
    return false;
}

vek::string_t DottedText(const ASN1_OBJECT* oid) {
    char text[100] = {};
    // The final 1 asks for digits even where OpenSSL knows a name, so server authentication reads
    // 1.3.6.1.5.5.7.3.1. Text too long for the buffer is cut and still ends in a null.
    OBJ_obj2txt(text, sizeof text, oid, 1);
    return text;
}

KeyUsagesPtr ReadKeyUsages(vek::ITracer* tracer, const X509* certificate) {
    // The index is negative when the extension is absent, and X509_get_ext then gives null. The
    // extension belongs to the certificate, whereas the decoded list is new and is freed by the
    // handle.
    const int index = X509_get_ext_by_NID(certificate, NID_ext_key_usage, -1);
    X509_EXTENSION* extension = X509_get_ext(certificate, index);
    KeyUsagesPtr usages(extension ? static_cast<EXTENDED_KEY_USAGE*>(X509V3_EXT_d2i(extension)) : nullptr);
    if (index < 0)
        VEK_TRACE_ERROR(tracer) << "extendedKeyUsage is not present";
    else if (!usages)
        VEK_TRACE_ERROR(tracer) << (extension ? "X509V3_EXT_d2i" : "X509_get_ext") << " returned NULL";
    return usages;
}

}  // namespace

bool CheckServerCertificateSize(vek::ITracer* tracer, const X509* certificate, std::uint32_t minimumRsa,
                                std::uint32_t minimumEc) {
    // Borrowed from the certificate, so it must not be freed here.
    const EVP_PKEY* key = X509_get0_pubkey(certificate);
    const int type = key ? EVP_PKEY_get_base_id(key) : EVP_PKEY_NONE;
    if (type == EVP_PKEY_RSA)
        return CheckRsaSize(tracer, key, static_cast<std::int32_t>(minimumRsa));
    if (type == EVP_PKEY_EC)
        return CheckEcSize(tracer, key, static_cast<std::int32_t>(minimumEc));
    VEK_TRACE_WARNING(tracer) << ": could not get public key info for type " << type << " ("
                              << crypto::PkeyTypeName(type) << ")";
    return true;
}

bool CheckCertificateSignatureAlgorithm(vek::ITracer* tracer, const X509* certificate,
                                        std::span<const int> acceptedNids) {
    // One NID usually stands for digest and key type together: sha256WithRSAEncryption and
    // ecdsa-with-SHA256 are different numbers, and the list must name each one it accepts. An
    // empty list accepts none.
    const int nid = X509_get_signature_nid(certificate);
    // Tested before the list, so that an unknown algorithm fails even if the list contains
    // NID_undef.
    if (nid == NID_undef) {
        VEK_TRACE_ERROR(tracer) << ": X509_get_signature_nid is not available";
        return false;
    }
    if (std::ranges::count(acceptedNids, nid) == 0) {
        VEK_TRACE_ERROR(tracer) << " Certificate signature algorithm " << nid << " (" << OBJ_nid2ln(nid)
                                << ") is not supported";
        return false;
    }
    VEK_TRACE_DEBUG(tracer) << " Certificate signature algorithm " << nid << ": " << OBJ_nid2ln(nid);
    return true;
}

bool CheckCertificateOid(vek::ITracer* tracer, const X509* certificate, vek::bytes_view_t oid) {
    const auto wanted = crypto::FromDer<crypto::Asn1ObjectPtr>(d2i_ASN1_OBJECT, oid);
    if (!wanted) {
        VEK_TRACE_ERROR(tracer) << "CheckCertificateOid: bad oid format " << vek::trace::HexBytes{oid};
        return false;
    }
    VEK_TRACE_INFO(tracer) << "CheckCertificateOid for " << DottedText(wanted.get());
    const KeyUsagesPtr usages = ReadKeyUsages(tracer, certificate);
    if (!usages)
        return false;
    for (int index = 0; index < sk_ASN1_OBJECT_num(usages.get()); ++index) {
        const ASN1_OBJECT* usage = sk_ASN1_OBJECT_value(usages.get(), index);
        VEK_TRACE_INFO(tracer) << "Cet's oid " << DottedText(usage);
        // Only an equal identifier counts; a certificate with anyExtendedKeyUsage does not match a
        // request for another usage.
        if (OBJ_cmp(usage, wanted.get()) == 0) {
            VEK_TRACE_INFO(tracer) << "Found correct oid";
            return true;
        }
    }
    VEK_TRACE_ERROR(tracer) << "correct oid was not found";
    return false;
}

bool HasStatusRequestTlsFeature(vek::ITracer* tracer, const X509* certificate) {
    VEK_TRACE_DEBUG(tracer) << " X509_get_ext_count " << X509_get_ext_count(certificate);
    // Without the extension the lookup gives -1, X509_get_ext gives null, and the answer is false.
    X509_EXTENSION* extension = X509_get_ext(certificate, X509_get_ext_by_NID(certificate, NID_tlsfeature, -1));
    if (!extension)
        return false;

    const ASN1_OCTET_STRING* value = X509_EXTENSION_get_data(extension);
    // A view into the certificate's own memory, valid only as long as the certificate.
    const vek::bytes_view_t der(ASN1_STRING_get0_data(value), ASN1_STRING_length(value));
    VEK_TRACE_DEBUG(tracer) << " found NID_tlsfeature value of size " << der.size();
    for (const std::uint8_t byte : der)
        VEK_TRACE_INFO(tracer) << " tls feature " << vek::trace::Base::kHex << byte;
    // Searches the encoded bytes without decoding them. A certificate with this feature alone
    // holds 30 03 02 01 05, where the last byte is status_request.
    if (std::ranges::count(der, TLSEXT_TYPE_status_request) == 0)
        return false;
    VEK_TRACE_INFO(tracer) << " found status_request tls feature";
    return true;
}

VerifiedCertificate CurrentCertificate(X509_STORE_CTX* verification) noexcept {
    X509* const certificate = X509_STORE_CTX_get_current_cert(verification);
    // With no error pending, the context's answer is returned as it is, even without a
    // certificate.
    if (certificate || X509_STORE_CTX_get_error(verification) == X509_V_OK)
        return {certificate, X509_STORE_CTX_get_error_depth(verification)};
    const STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(verification);
    // The leaf stands first in OpenSSL's chain, at depth 0. A missing chain counts as -1 and an
    // empty one as 0, and both give null.
    return {sk_X509_num(chain) > 0 ? sk_X509_value(chain, 0) : nullptr, 0};
}

CertificateStatusFlags ClassifyX509VerifyError(int error) noexcept {
    switch (error) {
    case X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE:
    case X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY:
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
        return kCertificateSignatureInvalid;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_INVALID_CA:
    case X509_V_ERR_CERT_UNTRUSTED:
        return kCertificateUntrusted;
    default:
        // Any result other than kInvalidPeerCertificate is taken for a date error. An expired
        // certificate thus gives kCertificateTimeInvalid and a host name mismatch
        // kCertificateOtherError. A case added to X509VerifyErrorToResult for something other than
        // dates would need its own case above.
        return X509VerifyErrorToResult(error) == kInvalidPeerCertificate ? kCertificateOtherError
                                                                         : kCertificateTimeInvalid;
    }
}

// For failures only: X509_V_OK has no case and would come out as kInvalidPeerCertificate. A date
// field that cannot be read gives the same result as a date out of range.
vek::result_t X509VerifyErrorToResult(int error) noexcept {
    switch (error) {
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
        return kServerCertificateIsNotYetValid;
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD:
        return kServerCertificateHasExpired;
    default:
        return kInvalidPeerCertificate;
    }
}

}  // namespace wirehub::tls
