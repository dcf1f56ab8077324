/*
 * Turns DER or PEM bytes into owned X509 handles and traces what it finds or why it fails. The DER
 * path demands that one certificate fill the input exactly. Both PEM readers wrap the bytes in a
 * read-only BIO and pull from it through ReadNextPemCertificate, each call going on where the last
 * one stopped, with null as the sign to stop.
 */
#include "crypto/certificates.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include "crypto/bio.h"
#include "crypto/error_queue.h"
#include "crypto/keys.h"
#include "crypto/trace.h"
#include "vek/error/check.h"

namespace wirehub::ssl_helpers {
namespace {

constexpr vek::string_view_t kNoPemCertificates = "Found 0 pem certificates in blob range!";

crypto::X509Ptr ReadNextPemCertificate(BIO* bio) {
    // The end of the text is an error to OpenSSL.
    const crypto::ScopedErrorQueue errors;
    return crypto::X509Ptr(PEM_read_bio_X509(bio, nullptr, crypto::RefusePassword, nullptr));
}

}  // namespace

crypto::X509Ptr ParseDerCertificate(vek::ITracer* tracer, vek::bytes_view_t der) {
    const unsigned char* position = der.data();
    crypto::X509Ptr certificate(d2i_X509(nullptr, &position, static_cast<long>(der.size())));
    if (!certificate) {
        const unsigned long error = ERR_get_error();
        VEK_TRACE_ERROR(tracer) << " Certificate parse error: " << crypto::SslError();
        VEK_TRACE_DEBUG(tracer) << " Bad certificate data:\n" << ToHexString(der);
        ERR_clear_error();
        VEK_THROW(vek::kInvalidArgument, " cert parse error ", error);
    }
    // d2i_X509 has moved the position past what it parsed. If 990 of 1000 bytes were the
    // certificate, 10 are left over and the input is turned down.
    const auto trailing = der.data() + der.size() - position;
    VEK_REQUIRE(trailing == 0, vek::kInvalidArgument,
                ": cert parse failure: extra trailing bytes are present, count = ", trailing);
    return certificate;
}

void ReadPemCertificates(vek::ITracer* tracer, vek::bytes_view_t pem, crypto::SharedCertificates& certificates) {
    const crypto::BioPtr bio = crypto::MakeReadingBio(pem);
    std::size_t count = 0;
    while (crypto::X509Ptr certificate = ReadNextPemCertificate(bio.get())) {
        // Traced before the move below, which leaves the handle empty.
        VEK_TRACE_NOTICE(tracer) << " Found pem #" << count << ": " << crypto::CertificateNames{certificate.get()}
                                 << ": " << crypto::CertificatePem{certificate.get()};
        certificates.emplace_back(std::move(certificate));
        ++count;
    }
    // With a count of zero nothing was appended, so the caller's list is unchanged when this
    // throws.
    VEK_REQUIRE(count != 0, vek::kInvalidArgument, kNoPemCertificates);
}

crypto::X509Ptr ReadPemCertificate(vek::ITracer* tracer, vek::bytes_view_t pem) {
    // The temporary BIO lives until the end of this full expression, long enough for the read.
    crypto::X509Ptr certificate = ReadNextPemCertificate(crypto::MakeReadingBio(pem).get());
    VEK_REQUIRE(certificate, vek::kInvalidArgument, kNoPemCertificates);
    VEK_TRACE_NOTICE(tracer) << " Found pem : " << crypto::CertificateNames{certificate.get()} << ": "
                             << crypto::CertificatePem{certificate.get()};
    return certificate;
}

vek::string_t ToHexString(vek::bytes_view_t bytes) {
    constexpr vek::string_view_t kDigits = "0123456789abcdef";
    vek::string_t text;
    text.reserve(2 * bytes.size());
    // The high half of the byte comes first: 0x3f gives "3" and then "f".
    for (const std::uint8_t byte : bytes)
        text.append({kDigits[byte >> 4], kDigits[byte & 0xf]});
    return text;
}

}  // namespace wirehub::ssl_helpers
