#include "revocation/crl.h"

#include <openssl/x509v3.h>

#include "crypto/bio.h"
#include "crypto/error_queue.h"
#include "crypto/trace.h"
#include "revocation/asn1_time.h"
#include "revocation/trace_tag.h"
#include "vek/datetime/date_time.h"
#include "vek/error/check.h"
#include "vek/trace/trace.h"

namespace wirehub::revocation {
namespace {

using vek::datetime::DateTime;

constexpr int kFullName = 0;

struct QuotedCrlIssuer {
    const X509_CRL* crl;

    friend vek::trace::Stream& operator<<(vek::trace::Stream& stream, QuotedCrlIssuer operand) {
        return crypto::TraceQuotedX509Name(stream, X509_CRL_get_issuer(operand.crl));
    }
};

void AddText(Urls& urls, const ASN1_STRING* text) {
    urls.emplace_back(vek::AsText({ASN1_STRING_get0_data(text), static_cast<std::size_t>(ASN1_STRING_length(text))}));
}

void AddNames(Urls& urls, const DIST_POINT_NAME& point) {
    if (point.type != kFullName) {
        for (int i = 0; i < sk_X509_NAME_ENTRY_num(point.name.relativename); ++i)
            AddText(urls, X509_NAME_ENTRY_get_data(sk_X509_NAME_ENTRY_value(point.name.relativename, i)));
        return;
    }
    for (int i = 0; i < sk_GENERAL_NAME_num(point.name.fullname); ++i) {
        const GENERAL_NAME& name = *sk_GENERAL_NAME_value(point.name.fullname, i);
        if (name.type == GEN_URI || name.type == GEN_DNS || name.type == GEN_EMAIL || name.type == GEN_IPADD)
            AddText(urls, name.d.ia5);
    }
}

std::optional<DateTime> ConvertCrlTime(vek::ITracer* tracer, const char* caller, const ASN1_TIME* time) {
    const auto fail = [&](const char* reason) {
        VEK_TRACE_WARNING(tracer) << kHttpClientTag << caller << reason;
        return std::nullopt;
    };
    if (!time)
        return fail(" CRL doesn't have time");
    const platform::UniqueHandle<ASN1_GENERALIZEDTIME, ASN1_GENERALIZEDTIME_free> generalized(
        ASN1_TIME_to_generalizedtime(time, nullptr));
    if (!generalized)
        return fail(" Unable to convert CRL time (ASN1_TIME -> ASN1_GENERALIZEDTIME)");
    const auto converted = GeneralizedTimeToDateTime(generalized.get());
    if (!converted)
        return fail(" Unable to convert CRL time (ASN1_GENERALIZEDTIME -> datetime_t)");
    VEK_TRACE_DEBUG(tracer) << kHttpClientTag << caller << " : " << *converted;
    return converted;
}

/// Only the certificate's own issuer counts: any other key of the chain may be the very one that was stolen.
void VerifySignature(vek::ITracer* tracer, X509_CRL* crl, const Subject& subject) {
    X509* issuer = subject.Issuer();
    VEK_CHECK(issuer, "Cant find trusted issuer to check CRL ", QuotedCrlIssuer{crl});
    const X509_NAME* issuerName = X509_get_subject_name(issuer);
    if (X509_NAME_cmp(X509_get_issuer_name(subject.certificate), issuerName) != 0) {
        VEK_TRACE_ERROR(tracer) << kHttpClientTag << " Last checked certificate doesnot match "
                                << crypto::CertificateNames{issuer};
        VEK_THROW(kUntrustedCrlSignature);
    }
    const bool matches = X509_NAME_cmp(X509_CRL_get_issuer(crl), issuerName) == 0;
    VEK_TRACE_INFO(tracer) << kHttpClientTag << " found issuer in Last checked certificates "
                           << crypto::CertificateNames{issuer} << ": " << matches;
    if (!matches) {
        VEK_TRACE_ERROR(tracer) << kHttpClientTag << " Last checked certificate doesnot match crl issuer: "
                                << crypto::QuotedSubject{issuer} << ": crl issuer: " << QuotedCrlIssuer{crl};
        VEK_THROW(kUntrustedCrlSignature);
    }

    EVP_PKEY* key = X509_get0_pubkey(issuer);
    VEK_CHECK(key, "X509_get0_pubkey failed ");
    if (const int verified = X509_CRL_verify(crl, key); verified != 1) {
        VEK_TRACE_ERROR(tracer) << kHttpClientTag << "X509_CRL_verify failed " << verified << ": "
                                << crypto::SslError{};
        VEK_THROW(kUntrustedCrlSignature);
    }
}

void VerifyTimes(vek::ITracer* tracer, const X509_CRL* crl, DateTime now) {
    const auto lastUpdate = CRL_get_last_time(tracer, crl);
    VEK_REQUIRE(lastUpdate, vek::kNotFound);
    if (*lastUpdate > now) {
        VEK_TRACE_ERROR(tracer) << kHttpClientTag << "Crl not yet valid: current time " << now << " lastUpdate "
                                << *lastUpdate;
        VEK_THROW(kCrlIsNotYetValid);
    }
    if (const auto nextUpdate = CRL_get_next_time(tracer, crl); nextUpdate && *nextUpdate < now) {
        VEK_TRACE_ERROR(tracer) << kHttpClientTag << "Crl exired: current time " << now << " valid till "
                                << *nextUpdate;
        VEK_THROW(kCrlHasExpired);
    }
}

}  // namespace

Urls GetCrlDistributionPoints(X509* certificate) {
    const platform::UniqueHandle<CRL_DIST_POINTS, CRL_DIST_POINTS_free> points(
        static_cast<CRL_DIST_POINTS*>(X509_get_ext_d2i(certificate, NID_crl_distribution_points, nullptr, nullptr)));
    Urls urls;
    for (int i = 0; i < sk_DIST_POINT_num(points.get()); ++i) {
        if (const DIST_POINT_NAME* name = sk_DIST_POINT_value(points.get(), i)->distpoint)
            AddNames(urls, *name);
    }
    return urls;
}

crypto::X509CrlPtr ReadCrl(vek::ITracer* tracer, vek::IIO* stream, const char* failure) {
    const crypto::ScopedErrorQueue errors;
    const crypto::IoBioMethod method = crypto::CreateIoBioMethod();
    const crypto::BioPtr bio = crypto::MakeBioFromIo(method, stream);
    if (!bio) {
        VEK_TRACE_ERROR(tracer) << kHttpClientTag << "Ssl bio from io error " << crypto::SslError{};
        return nullptr;
    }
    std::uint64_t position = 0;
    VEK_CHECK_RESULT(stream->Seek(vek::SeekOrigin::kBegin, 0, position));
    crypto::X509CrlPtr crl(d2i_X509_CRL_bio(bio.get(), nullptr));
    if (!crl)
        VEK_TRACE_ERROR(tracer) << kHttpClientTag << failure << crypto::SslError{};
    return crl;
}

std::optional<DateTime> CRL_get_last_time(vek::ITracer* tracer, const X509_CRL* crl) {
    return ConvertCrlTime(tracer, "CRL_get_last_time", X509_CRL_get0_lastUpdate(crl));
}

std::optional<DateTime> CRL_get_next_time(vek::ITracer* tracer, const X509_CRL* crl) {
    return ConvertCrlTime(tracer, "CRL_get_next_time", X509_CRL_get0_nextUpdate(crl));
}

CertRevokeStatus CheckCertificateInCrl(vek::ITracer* tracer, X509_CRL* crl, const Subject& subject) {
    const crypto::ScopedErrorQueue errors;
    VEK_TRACE_INFO(tracer) << kHttpClientTag << " Verifying crl: CRL issuer " << QuotedCrlIssuer{crl} << " Cert issuer "
                           << crypto::QuotedIssuer{subject.certificate} << " already checked "
                           << subject.issuers.size();
    VerifySignature(tracer, crl, subject);
    VerifyTimes(tracer, crl, subject.time);

    X509_REVOKED* entry = nullptr;
    const CertRevokeStatus status =
        X509_CRL_get0_by_cert(crl, &entry, subject.certificate) ? CertRevokeStatus::kRevoked : CertRevokeStatus::kGood;
    VEK_TRACE(tracer, TraceLevelOf(status))
        << kHttpClientTag << "Certificate \"" << crypto::QuotedSubject{subject.certificate}
        << "\" CRL status: " << OcspStatusToText(status);
    return status;
}

}  // namespace wirehub::revocation
