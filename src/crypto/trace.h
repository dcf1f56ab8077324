#pragma once

#include <openssl/types.h>
#include <wirehub/http_result.h>

#include "vek/trace/trace.h"

namespace wirehub {

/// A result code as a trace operand, with its name also when it is one of the HTTP facility.
constexpr vek::trace::ResultCodeText MakeHttpResultFormatter(vek::result_t result) noexcept {
    return {result, HttpResultCodeToText};
}

}  // namespace wirehub

namespace wirehub::crypto {

/// The oldest error in this thread's OpenSSL queue, which stays there; nothing when the queue is empty.
vek::trace::Stream& WriteSslErrorToTrace(vek::trace::Stream& stream);

/// The subject and the issuer.
vek::trace::Stream& WriteCertificateNamesToTrace(vek::trace::Stream& stream, const X509* certificate);

/// A new line and the PEM text.
vek::trace::Stream& WriteCertificatePemToTrace(vek::trace::Stream& stream, const X509* certificate);

/// A name on one line, cut to 255 characters, between single quotes.
vek::trace::Stream& TraceQuotedX509Name(vek::trace::Stream& stream, const X509_NAME* name);
vek::trace::Stream& AppendQuotedSubjectName(vek::trace::Stream& stream, const X509* certificate);
vek::trace::Stream& AppendQuotedIssuerName(vek::trace::Stream& stream, const X509* certificate);

// The same as operands of a trace statement: VEK_TRACE_INFO(tracer) << "checking " << QuotedSubject{certificate};

struct SslError {
    friend vek::trace::Stream& operator<<(vek::trace::Stream& stream, SslError) { return WriteSslErrorToTrace(stream); }
};

template <vek::trace::Stream& (*Write)(vek::trace::Stream&, const X509*)>
struct CertificateText {
    const X509* certificate;

    friend vek::trace::Stream& operator<<(vek::trace::Stream& stream, CertificateText text) {
        return Write(stream, text.certificate);
    }
};

using CertificateNames = CertificateText<WriteCertificateNamesToTrace>;
using CertificatePem = CertificateText<WriteCertificatePemToTrace>;
using QuotedSubject = CertificateText<AppendQuotedSubjectName>;
using QuotedIssuer = CertificateText<AppendQuotedIssuerName>;

}  // namespace wirehub::crypto
