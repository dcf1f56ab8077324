#include "revocation/crl_file_signature.h"

#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <climits>

#include <wirehub/http_result.h>

#include "crypto/error_queue.h"
#include "crypto/trace.h"
#include "platform/unique_handle.h"
#include "revocation/der/der_reader.h"
#include "revocation/trace_tag.h"
#include "vek/error/check.h"
#include "vek/trace/trace.h"

namespace wirehub::revocation {
namespace {

/// What is read at once: the whole of the memory that a list costs before its signature has been checked.
constexpr std::size_t kPieceBytes = 1 << 20;
/// An identifier octet and a length of up to four octets, as the DER reader takes them.
constexpr std::size_t kMostHeaderBytes = 6;
/// The algorithm and the signature after the signed part: a few hundred bytes for the largest RSA key.
constexpr std::uint64_t kMostTrailerBytes = 64 << 10;
/// The largest list whose signature is checked only once it has been expanded.
constexpr std::uint64_t kMostUnstreamedBytes = 4 << 20;

using AlgorithmPtr = platform::UniqueHandle<X509_ALGOR, X509_ALGOR_free>;
using BitStringPtr = platform::UniqueHandle<ASN1_BIT_STRING, ASN1_BIT_STRING_free>;
using DigestContextPtr = platform::UniqueHandle<EVP_MD_CTX, EVP_MD_CTX_free>;
using PssParametersPtr = platform::UniqueHandle<RSA_PSS_PARAMS, RSA_PSS_PARAMS_free>;

/// RFC 4055's defaults for what RSASSA-PSS parameters leave out.
constexpr int kDefaultPssSaltBytes = 20;
constexpr long kPssTrailerField = 1;

/// Fills `buffer` from `offset` on, short only at the end of the file.
std::size_t ReadAt(vek::IIO* file, std::uint64_t offset, std::span<std::uint8_t> buffer) {
    std::uint64_t position = 0;
    VEK_CHECK_RESULT(file->Seek(vek::SeekOrigin::kBegin, static_cast<std::int64_t>(offset), position));
    std::size_t filled = 0;
    for (std::uint32_t read = 1; read != 0 && filled < buffer.size(); filled += read) {
        VEK_CHECK_RESULT(file->Read(buffer.data() + filled, static_cast<std::uint32_t>(buffer.size() - filled), read));
    }
    return filled;
}

/// A SEQUENCE of the file: where it starts, where its contents start and where it ends.
struct Sequence {
    std::uint64_t begin;
    std::uint64_t contents;
    std::uint64_t end;
};

Sequence ReadSequenceAt(vek::IIO* file, std::uint64_t offset, std::uint64_t limit) {
    std::array<std::uint8_t, kMostHeaderBytes> bytes{};
    const std::size_t read = ReadAt(file, offset, bytes);
    DerHeader header;
    VEK_CHECK(vek::Succeeded(DerReader(std::span(bytes).first(read)).ReadHeader(header)) && header.universal &&
                  header.constructed && header.tag == DerTag::kSequence,
              "CRL is not a DER sequence at ", offset);
    const Sequence sequence{offset, offset + header.headerSize, offset + header.headerSize + header.contentSize};
    VEK_CHECK(sequence.end <= limit, "CRL is cut short at ", offset);
    return sequence;
}

[[noreturn]] void Refuse(vek::ITracer* tracer, const char* reason) {
    VEK_TRACE_ERROR(tracer) << kHttpClientTag << "X509_CRL_verify failed: " << reason << ": " << crypto::SslError{};
    VEK_THROW(kUntrustedCrlSignature, "CRL signature: ", reason);
}

/// The value of a parameter that is itself DER, such as an algorithm's SEQUENCE.
template <class T, T* (*Decode)(T**, const unsigned char**, long)>
T* DecodeParameter(const ASN1_TYPE* parameter) {
    if (!parameter || parameter->type != V_ASN1_SEQUENCE)
        return nullptr;
    const unsigned char* cursor = ASN1_STRING_get0_data(parameter->value.sequence);
    const unsigned char* const end = cursor + ASN1_STRING_length(parameter->value.sequence);
    T* value = Decode(nullptr, &cursor, end - cursor);
    return cursor == end ? value : nullptr;
}

/// SHA-1 where the algorithm is left out, as RSASSA-PSS parameters have it. Null for a digest OpenSSL does not know.
const EVP_MD* DigestOf(const X509_ALGOR* algorithm) {
    return EVP_get_digestbyname(OBJ_nid2sn(algorithm ? OBJ_obj2nid(algorithm->algorithm) : NID_sha1));
}

/// Sets up an RSASSA-PSS check by the parameters that came with the signature, which name its digest, its mask and
/// its salt.
void StartPssVerification(vek::ITracer* tracer, EVP_MD_CTX* context, const X509_ALGOR& algorithm, EVP_PKEY* key) {
    const PssParametersPtr parameters(DecodeParameter<RSA_PSS_PARAMS, d2i_RSA_PSS_PARAMS>(algorithm.parameter));
    if (!parameters)
        Refuse(tracer, "unreadable RSASSA-PSS parameters");
    const X509_ALGOR* mask = parameters->maskGenAlgorithm;
    if (mask && OBJ_obj2nid(mask->algorithm) != NID_mgf1)
        Refuse(tracer, "an RSASSA-PSS mask other than MGF1");
    const AlgorithmPtr maskHash(mask ? DecodeParameter<X509_ALGOR, d2i_X509_ALGOR>(mask->parameter) : nullptr);
    const EVP_MD* digest = DigestOf(parameters->hashAlgorithm);
    const EVP_MD* maskDigest = DigestOf(maskHash.get());
    const long salt = parameters->saltLength ? ASN1_INTEGER_get(parameters->saltLength) : kDefaultPssSaltBytes;
    if (!digest || (mask && !maskHash) || !maskDigest || salt < 0 || salt > INT_MAX ||
        (parameters->trailerField && ASN1_INTEGER_get(parameters->trailerField) != kPssTrailerField))
        Refuse(tracer, "RSASSA-PSS parameters that cannot be checked");

    EVP_PKEY_CTX* keyContext = nullptr;
    VEK_CHECK(EVP_DigestVerifyInit(context, &keyContext, digest, nullptr, key) == 1 &&
                  EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PSS_PADDING) == 1 &&
                  EVP_PKEY_CTX_set_rsa_mgf1_md(keyContext, maskDigest) == 1 &&
                  EVP_PKEY_CTX_set_rsa_pss_saltlen(keyContext, static_cast<int>(salt)) == 1,
              "CRL signature cannot be checked");
}

void StreamDigest(vek::IIO* file, const Sequence& signedPart, EVP_MD_CTX* context) {
    vek::bytes_t piece(kPieceBytes);
    for (std::uint64_t offset = signedPart.begin; offset < signedPart.end;) {
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(kPieceBytes, signedPart.end - offset));
        const std::size_t read = ReadAt(file, offset, std::span(piece).first(wanted));
        VEK_CHECK(read == wanted, "CRL is cut short at ", offset + read);
        VEK_CHECK(EVP_DigestVerifyUpdate(context, piece.data(), read) == 1);
        offset += read;
    }
}

}  // namespace

void VerifyCrlFileSignature(vek::ITracer* tracer, vek::IIO* file, X509* issuer) {
    const crypto::ScopedErrorQueue errors;
    VEK_CHECK(issuer, "Cant find trusted issuer to check CRL");
    std::uint64_t size = 0;
    VEK_CHECK_RESULT(file->GetSize(size));

    // CertificateList ::= SEQUENCE { tbsCertList, signatureAlgorithm, signatureValue }, the first of them signed.
    // What follows the list is ignored, as OpenSSL's reader of the list ignores it.
    const Sequence list = ReadSequenceAt(file, 0, size);
    const Sequence signedPart = ReadSequenceAt(file, list.contents, list.end);
    VEK_CHECK(list.end - signedPart.end <= kMostTrailerBytes, "CRL signature of ", list.end - signedPart.end, " bytes");
    vek::bytes_t trailer(static_cast<std::size_t>(list.end - signedPart.end));
    VEK_CHECK(ReadAt(file, signedPart.end, trailer) == trailer.size(), "CRL is cut short");

    const unsigned char* cursor = trailer.data();
    const unsigned char* const end = cursor + trailer.size();
    const AlgorithmPtr algorithm(d2i_X509_ALGOR(nullptr, &cursor, end - cursor));
    VEK_CHECK(algorithm, "CRL signature algorithm is not DER");
    const BitStringPtr signature(d2i_ASN1_BIT_STRING(nullptr, &cursor, end - cursor));
    VEK_CHECK(signature && cursor == end, "CRL signature is not DER");

    int digest = NID_undef;
    int keyType = NID_undef;
    if (!OBJ_find_sigid_algs(OBJ_obj2nid(algorithm->algorithm), &digest, &keyType))
        Refuse(tracer, "unknown algorithm");
    EVP_PKEY* key = X509_get0_pubkey(issuer);
    VEK_CHECK(key, "X509_get0_pubkey failed ");
    const bool pss = keyType == NID_rsassaPss;
    const int issuerKeyType = EVP_PKEY_get_base_id(key);
    if (pss ? issuerKeyType != EVP_PKEY_RSA && issuerKeyType != EVP_PKEY_RSA_PSS : issuerKeyType != keyType)
        Refuse(tracer, "another type of key than the issuer's");
    // RSASSA-PSS names its digest in its parameters; EdDSA signs the whole message, and only that can be checked.
    if (digest == NID_undef && !pss) {
        if (size > kMostUnstreamedBytes)
            Refuse(tracer, "too long for an algorithm without a separate digest");
        return;
    }

    const DigestContextPtr context(EVP_MD_CTX_new());
    VEK_CHECK(context, "CRL signature cannot be checked");
    if (pss)
        StartPssVerification(tracer, context.get(), *algorithm, key);
    else
        VEK_CHECK(
            EVP_DigestVerifyInit(context.get(), nullptr, EVP_get_digestbyname(OBJ_nid2sn(digest)), nullptr, key) == 1,
            "CRL signature cannot be checked");
    StreamDigest(file, signedPart, context.get());
    if (EVP_DigestVerifyFinal(context.get(), signature->data, static_cast<std::size_t>(signature->length)) != 1)
        Refuse(tracer, "not the issuer's");
}

}  // namespace wirehub::revocation
