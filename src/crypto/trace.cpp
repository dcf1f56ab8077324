/*
 * Writes OpenSSL errors and certificates to a trace stream. The operand types in the header call
 * these functions, which build on each other: the names of a certificate come from the two
 * quoted-name operands, and both of those end in TraceQuotedX509Name. Certificates must not be
 * null.
 */
#include "crypto/trace.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include "crypto/bio.h"

namespace wirehub::crypto {
namespace {

constexpr int kLineSize = 256;

}  // namespace

using vek::trace::Stream;

Stream& WriteSslErrorToTrace(Stream& stream) {
    const char* file = "";
    const char* data = "";
    int line = 0;
    int flags = 0;
    const unsigned long error = ERR_peek_error_line_data(&file, &line, &data, &flags);
    if (error == 0)
        return stream;
    char text[kLineSize];
    ERR_error_string_n(error, text, sizeof text);
    stream << "Ssl error: " << text << ": file '" << file << "':" << line << ": flags " << flags;
    // The flag says that the data is printable text; without it the pointer must not be read as a
    // string.
    if (flags & ERR_TXT_STRING)
        stream << ": additional error info '" << data << "'";
    return stream;
}

Stream& WriteCertificateNamesToTrace(Stream& stream, const X509* certificate) {
    return stream << "subj  : " << QuotedSubject{certificate} << " issuer: " << QuotedIssuer{certificate};
}

Stream& WriteCertificatePemToTrace(Stream& stream, const X509* certificate) {
    const BioPtr bio(BIO_new(BIO_s_mem()));
    // If the BIO or the encoding fails, the trace just lacks the certificate, so tracing does not
    // turn into an error of its own.
    if (bio && PEM_write_bio_X509(bio.get(), certificate) == 1)
        stream << "\nCERT: " << MemoryBioText(bio.get());
    return stream;
}

Stream& TraceQuotedX509Name(Stream& stream, const X509_NAME* name) {
    // Zeroed first, so that a name that cannot be written comes out as an empty pair of quotes.
    char text[kLineSize] = {};
    X509_NAME_oneline(name, text, kLineSize);
    return stream << "'" << text << "'";
}

Stream& AppendQuotedSubjectName(Stream& stream, const X509* certificate) {
    return TraceQuotedX509Name(stream, X509_get_subject_name(certificate));
}

Stream& AppendQuotedIssuerName(Stream& stream, const X509* certificate) {
    return TraceQuotedX509Name(stream, X509_get_issuer_name(certificate));
}

}  // namespace wirehub::crypto
