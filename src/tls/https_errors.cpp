/*
 * Turns OpenSSL certificates into the plain records of an HTTPS failure and writes such records to
 * a trace stream. The factories copy the host out of the URL and take over a certificate list that
 * MakeCertificateInfos has made, so a record refers to no X509 object. On the way out, the stream
 * operator opens a bracket for each record, and the two writers fill it in turn, the second one
 * closing it.
 */
#include "tls/https_errors.h"

#include <openssl/sha.h>
#include <wirehub/http_result.h>

#include "crypto/trace.h"
#include "vek/error/check.h"
#include "vek/network/address_text.h"
#include "vek/network/url.h"

namespace wirehub {
namespace {

using vek::trace::Stream;

// Serves both kinds of record, as both have a code, a host and an endpoint. It leaves the caller's
// bracket open for WriteCertificates, which must come after it.
void WriteServer(Stream& stream, const auto& error) {
    stream << MakeHttpResultFormatter(error.code) << "; " << error.host << " : " << error.endpoint << "; ";
}

void WriteCertificates(Stream& stream, const auto& error) {
    stream << "#" << error.certificateIndex << ";\n";
    for (const CertificateInfo& certificate : error.certificates.certificates)
        stream << "{ issuer " << certificate.issuer << ": " << vek::trace::HexBytes{certificate.sha1} << "} ";
    stream << " ocspStappling: " << error.certificates.ocspStappling << "]\n";
}

}  // namespace

Stream& operator<<(Stream& stream, const HttpsErrors& errors) {
    for (const HttpsVerificationError& error : errors.verificationErrors) {
        WriteServer(stream << "Verification Error [", error);
        WriteCertificates(stream, error);
    }
    for (const HttpsRevocationError& error : errors.revocationErrors) {
        WriteServer(stream << "Revocation Error [", error);
        // The fields of the PKI go into the stream before the call, so they stand between the
        // server and the certificates.
        WriteCertificates(stream << "Pki " << error.pki << " : " << error.pkiEndpoint << "; ", error);
    }
    return stream;
}

}  // namespace wirehub

namespace wirehub::tls {

CertificateInfo MakeCertificateInfo(const X509* certificate) {
    // X509_digest takes no buffer size, so the vector must have its full 20 bytes before the call.
    vek::bytes_t sha1(SHA_DIGEST_LENGTH);
    VEK_CHECK(X509_digest(certificate, EVP_sha1(), sha1.data(), nullptr) == 1);
    return {.sha1 = std::move(sha1), .issuer = vek::trace::ToText(crypto::QuotedIssuer{certificate})};
}

CertificateInfoList MakeCertificateInfos(const STACK_OF(X509) * certificates) {
    CertificateInfoList list;
    // For a null stack sk_X509_num gives -1, so the loop never runs. Index 0 stays the first
    // certificate, which keeps the positions in the list equal to the depths in a verified chain.
    for (int index = 0; index < sk_X509_num(certificates); ++index)
        list.certificates.push_back(MakeCertificateInfo(sk_X509_value(certificates, index)));
    return list;
}

HttpsVerificationError MakeVerificationError(vek::result_t code, vek::string_view_t url,
                                             const vek::network::IpEndpoint& endpoint, CertificateInfoList certificates,
                                             std::size_t certificateIndex) {
    // The index is held in one byte, enough for depths 0 to 255.
    return {.code = code,
            .host = vek::string_t(vek::network::ParseUrl(url).host),
            .endpoint = endpoint,
            .certificates = std::move(certificates),
            .certificateIndex = static_cast<std::uint8_t>(certificateIndex)};
}

HttpsRevocationError MakeRevocationError(vek::result_t code, vek::string_view_t url,
                                         const vek::network::IpEndpoint& endpoint, vek::string_view_t pki,
                                         const vek::network::IpEndpoint& pkiEndpoint, CertificateInfoList certificates,
                                         std::size_t certificateIndex) {
    return {.code = code,
            .host = vek::string_t(vek::network::ParseUrl(url).host),
            .endpoint = endpoint,
            .pki = vek::string_t(pki),
            .pkiEndpoint = pkiEndpoint,
            .certificates = std::move(certificates),
            .certificateIndex = static_cast<std::uint8_t>(certificateIndex)};
}

}  // namespace wirehub::tls
