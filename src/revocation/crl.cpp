/*
 * Turns a certificate into the addresses of its revocation lists, decodes a list from a stream,
 * and decides from a decoded list whether the certificate is revoked. The decision is a chain of
 * checks that throw: signature, scope of the list, fit to the certificate, then times. The lookup
 * of the certificate comes last, because its absence from a list means something only once the
 * list has passed them all. The functions keep no state between calls; what they share is the
 * OpenSSL objects handed in by the caller.
 */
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

// The value of DIST_POINT_NAME::type that makes `fullname` the live member of its union; otherwise
// `relativename` is. The type has to be tested before either member is read.
constexpr int kFullName = 0;

// Borrows the list, so it must not outlive it. It is meant as a temporary inside a trace or error
// expression.
struct QuotedCrlIssuer {
    const X509_CRL* crl;

    friend vek::trace::Stream& operator<<(vek::trace::Stream& stream, QuotedCrlIssuer operand) {
        return crypto::TraceQuotedX509Name(stream, X509_CRL_get_issuer(operand.crl));
    }
};

// The length is passed along because an ASN1_STRING may hold null bytes and need not end in one.
void AddText(Urls& urls, const ASN1_STRING* text) {
    urls.emplace_back(vek::AsText({ASN1_STRING_get0_data(text), static_cast<std::size_t>(ASN1_STRING_length(text))}));
}

void AddNames(Urls& urls, const DIST_POINT_NAME& point) {
    // A relative name is a set of X.500 attributes, so the text of each attribute is added as it
    // stands.
    if (point.type != kFullName) {
        for (int i = 0; i < sk_X509_NAME_ENTRY_num(point.name.relativename); ++i)
            AddText(urls, X509_NAME_ENTRY_get_data(sk_X509_NAME_ENTRY_value(point.name.relativename, i)));
        return;
    }
    for (int i = 0; i < sk_GENERAL_NAME_num(point.name.fullname); ++i) {
        const GENERAL_NAME& name = *sk_GENERAL_NAME_value(point.name.fullname, i);
        // These kinds all keep an ASN1_STRING in the union, so `ia5` reads any of them. Another
        // kind, such as a directory name, holds a pointer to a different structure there and must
        // not get through.
        if (name.type == GEN_URI || name.type == GEN_DNS || name.type == GEN_EMAIL || name.type == GEN_IPADD)
            AddText(urls, name.d.ia5);
    }
}

// Empty when the time is absent or cannot be converted, with a warning that starts with `caller`;
// what an empty time means is left to the callers.
std::optional<DateTime> ConvertCrlTime(vek::ITracer* tracer, const char* caller, const ASN1_TIME* time) {
    const auto fail = [&](const char* reason) {
        VEK_TRACE_WARNING(tracer) << kHttpClientTag << caller << reason;
        return std::nullopt;
    };
    if (!time)
        return fail(" CRL doesn't have time");
    // An ASN1_TIME is either a UTCTime with a two-digit year or a GeneralizedTime with four
    // digits. Converting first leaves one format to parse: 491231235959Z becomes 20491231235959Z,
    // while 500101000000Z becomes 19500101000000Z.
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
    // Ties the certificate to the issuer by name; the comparison below ties the list to the same
    // issuer. Without both, a list properly signed by one authority could be used to judge
    // another's certificate.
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

    // Borrowed from the issuer's certificate, so it is not freed here.
    EVP_PKEY* key = X509_get0_pubkey(issuer);
    VEK_CHECK(key, "X509_get0_pubkey failed ");
    // OpenSSL returns 0 for a signature that does not match and a negative value when the check
    // itself fails, so only 1 may pass.
    if (const int verified = X509_CRL_verify(crl, key); verified != 1) {
        VEK_TRACE_ERROR(tracer) << kHttpClientTag << "X509_CRL_verify failed " << verified << ": "
                                << crypto::SslError{};
        VEK_THROW(kUntrustedCrlSignature);
    }
}

/// Throws that the list cannot decide: anyone on the path may answer a distribution point with another list of the
/// same issuer's.
[[noreturn]] void RefuseScope(vek::ITracer* tracer, const X509_CRL* crl, const char* reason,
                              vek::SourceLocation where = vek::SourceLocation::current()) {
    VEK_TRACE_ERROR(tracer) << kHttpClientTag << "CRL " << QuotedCrlIssuer{crl} << " cannot decide: " << reason;
    // `where` defaults to the place of the call, so the exception points at the check that refused
    // the list and not at this helper.
    throw vek::ResultCodeException(kUntrustedCrlSignature, vek::trace::ToText("CRL cannot decide: ", reason), where);
}

// An identifier that OpenSSL does not know maps to NID_undef, which is in none of the `known`
// lists, so it counts as unknown.
bool IsCriticalAndUnknown(X509_EXTENSION* extension, std::initializer_list<int> known) {
    return X509_EXTENSION_get_critical(extension) &&
           std::ranges::count(known, OBJ_obj2nid(X509_EXTENSION_get_object(extension))) == 0;
}

bool NamesUrl(const GENERAL_NAMES* names, vek::string_view_t url) {
    for (int i = 0; i < sk_GENERAL_NAME_num(names); ++i) {
        const GENERAL_NAME& name = *sk_GENERAL_NAME_value(names, i);
        if (name.type == GEN_URI && vek::AsText({ASN1_STRING_get0_data(name.d.ia5),
                                                 static_cast<std::size_t>(ASN1_STRING_length(name.d.ia5))}) == url)
            return true;
    }
    return false;
}

/// Of RFC 5280, 6.3.3, that a list covers the certificate's kind.
void VerifyScopeCovers(vek::ITracer* tracer, const X509_CRL* crl, X509* certificate) {
    const platform::UniqueHandle<ISSUING_DIST_POINT, ISSUING_DIST_POINT_free> point(
        static_cast<ISSUING_DIST_POINT*>(X509_CRL_get_ext_d2i(crl, NID_issuing_distribution_point, nullptr, nullptr)));
    // A list marked onlyCA is refused for an end-entity certificate, and one marked onlyuser for
    // an authority. With neither mark, or without the extension, both kinds are covered.
    const bool authority = (X509_get_extension_flags(certificate) & EXFLAG_CA) != 0;
    if (point && ((point->onlyuser && authority) || (point->onlyCA && !authority)))
        RefuseScope(tracer, crl, "not for this kind of certificate");
}

// Both bounds are inclusive: a list running from 10:00 to 12:00 passes at exactly 10:00 and at
// exactly 12:00.
void VerifyTimes(vek::ITracer* tracer, const X509_CRL* crl, DateTime now) {
    const auto lastUpdate = CRL_get_last_time(tracer, crl);
    VEK_REQUIRE(lastUpdate, vek::kNotFound);
    if (*lastUpdate > now) {
        VEK_TRACE_ERROR(tracer) << kHttpClientTag << "Crl not yet valid: current time " << now << " lastUpdate "
                                << *lastUpdate;
        VEK_THROW(kCrlIsNotYetValid);
    }
    // nextUpdate is optional in the ASN.1 of a list, so an empty one skips this test, whereas an
    // empty lastUpdate is refused above.
    if (const auto nextUpdate = CRL_get_next_time(tracer, crl); nextUpdate && *nextUpdate < now) {
        VEK_TRACE_ERROR(tracer) << kHttpClientTag << "Crl exired: current time " << now << " valid till "
                                << *nextUpdate;
        VEK_THROW(kCrlHasExpired);
    }
}

}  // namespace

void VerifyCrlScope(vek::ITracer* tracer, const X509_CRL* crl, vek::string_view_t url) {
    // The index is -1 when the extension is absent. A delta list holds only changes to a base
    // list, so a certificate missing from it may still be revoked.
    if (X509_CRL_get_ext_by_NID(crl, NID_delta_crl, -1) >= 0)
        RefuseScope(tracer, crl, "a delta CRL");
    for (int i = 0; i < X509_CRL_get_ext_count(crl); ++i) {
        if (IsCriticalAndUnknown(X509_CRL_get_ext(crl, i), {NID_issuing_distribution_point}))
            RefuseScope(tracer, crl, "an unknown critical extension");
    }
    // The const_cast is there because the OpenSSL getter takes a non-const list. A list without
    // entries may give null, for which the count is -1 and the loop does not run.
    const STACK_OF(X509_REVOKED)* entries = X509_CRL_get_REVOKED(const_cast<X509_CRL*>(crl));
    for (int i = 0; i < sk_X509_REVOKED_num(entries); ++i) {
        const STACK_OF(X509_EXTENSION)* extensions = X509_REVOKED_get0_extensions(sk_X509_REVOKED_value(entries, i));
        for (int j = 0; j < sk_X509_EXTENSION_num(extensions); ++j) {
            // The two known extensions merely describe a revocation. Another critical one can
            // change what an entry means, as certificateIssuer does by assigning it to a different
            // issuer, so a single such entry refuses the whole list, whichever certificate is
            // being checked.
            if (IsCriticalAndUnknown(sk_X509_EXTENSION_value(extensions, j), {NID_crl_reason, NID_invalidity_date}))
                RefuseScope(tracer, crl, "an unknown critical entry extension");
        }
    }

    int critical = 0;
    const platform::UniqueHandle<ISSUING_DIST_POINT, ISSUING_DIST_POINT_free> point(static_cast<ISSUING_DIST_POINT*>(
        X509_CRL_get_ext_d2i(crl, NID_issuing_distribution_point, &critical, nullptr)));
    // `critical` is -1 only when the extension is absent, which is fine. A null `point` with
    // another value means that it is repeated or cannot be decoded, and its limits would otherwise
    // go unnoticed.
    if (!point && critical != -1)
        RefuseScope(tracer, crl, "an unreadable issuing distribution point");
    if (!point)
        return;
    if (point->onlysomereasons)
        RefuseScope(tracer, crl, "only some reasons");
    if (point->indirectCRL)
        RefuseScope(tracer, crl, "an indirect CRL");
    if (point->onlyattr)
        RefuseScope(tracer, crl, "only attribute certificates");
    // Without a distribution point name the list is not bound to an address. With one, `url` must
    // be among its full names; a relative name is refused without being resolved.
    if (point->distpoint && (point->distpoint->type != kFullName || !NamesUrl(point->distpoint->name.fullname, url)))
        RefuseScope(tracer, crl, "another distribution point");
}

Urls GetCrlDistributionPoints(X509* certificate) {
    const platform::UniqueHandle<CRL_DIST_POINTS, CRL_DIST_POINTS_free> points(
        static_cast<CRL_DIST_POINTS*>(X509_get_ext_d2i(certificate, NID_crl_distribution_points, nullptr, nullptr)));
    Urls urls;
    for (int i = 0; i < sk_DIST_POINT_num(points.get()); ++i) {
        // The name is optional: a distribution point may give only a cRLIssuer, and then it adds
        // nothing.
        if (const DIST_POINT_NAME* name = sk_DIST_POINT_value(points.get(), i)->distpoint)
            AddNames(urls, *name);
    }
    return urls;
}

crypto::X509CrlPtr ReadCrl(vek::ITracer* tracer, vek::IIO* stream, const char* failure) {
    const crypto::ScopedErrorQueue errors;
    // Declared before `bio` so that it is destroyed after it, as a BIO refers to its method until
    // it is freed.
    const crypto::IoBioMethod method = crypto::CreateIoBioMethod();
    const crypto::BioPtr bio = crypto::MakeBioFromIo(method, stream);
    if (!bio) {
        VEK_TRACE_ERROR(tracer) << kHttpClientTag << "Ssl bio from io error " << crypto::SslError{};
        return nullptr;
    }
    std::uint64_t position = 0;
    // The stream may have been written or read before, and decoding starts wherever it stands.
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

CertRevokeStatus CheckCertificateInCrl(vek::ITracer* tracer, X509_CRL* crl, const Subject& subject,
                                       vek::string_view_t url) {
    const crypto::ScopedErrorQueue errors;
    VEK_TRACE_INFO(tracer) << kHttpClientTag << " Verifying crl: CRL issuer " << QuotedCrlIssuer{crl} << " Cert issuer "
                           << crypto::QuotedIssuer{subject.certificate} << " already checked "
                           << subject.issuers.size();
    VerifySignature(tracer, crl, subject);
    // Must come before VerifyScopeCovers, which takes a null distribution point for an absent one;
    // an unreadable one has been refused by then.
    VerifyCrlScope(tracer, crl, url);
    VerifyScopeCovers(tracer, crl, subject.certificate);
    // Judged at the subject's time, not by reading a clock here.
    VerifyTimes(tracer, crl, subject.time);

    X509_REVOKED* entry = nullptr;
    // The lookup returns zero when the certificate is not listed, and any other result counts as
    // Revoked. `entry` is required by the call and points into the list, so it is not freed.
    const CertRevokeStatus status =
        X509_CRL_get0_by_cert(crl, &entry, subject.certificate) ? CertRevokeStatus::kRevoked : CertRevokeStatus::kGood;
    VEK_TRACE(tracer, TraceLevelOf(status))
        << kHttpClientTag << "Certificate \"" << crypto::QuotedSubject{subject.certificate}
        << "\" CRL status: " << OcspStatusToText(status);
    return status;
}

}  // namespace wirehub::revocation
