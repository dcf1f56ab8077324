/*
 * Builds OCSP requests and decides what an answer says about a certificate. ConvertOcspStatus
 * parses the DER and requires a successful response status, then CheckOcspBasicResponse verifies
 * the signature, looks up the entry for the certificate ID and turns it into an OcspAnswer. That
 * ID is also what CreateOcspRequest puts into the request. A bad signature, a missing entry or a
 * good status outside its validity ends in an exception, while revoked and unknown are returned as
 * statuses.
 */
#include "revocation/ocsp.h"

#include <openssl/err.h>

#include <ranges>

#include "crypto/bio.h"
#include "crypto/der.h"
#include "crypto/error_queue.h"
#include "crypto/trace.h"
#include "revocation/asn1_time.h"
#include "revocation/trace_tag.h"
#include "vek/datetime/date_time.h"
#include "vek/trace/trace.h"

namespace wirehub::revocation {
namespace {

using vek::datetime::DateTime;

// Granted in both directions: an answer may start up to five minutes in the future or have ended
// less than five minutes ago.
constexpr std::time_t kClockToleranceSeconds = 300;
// Serves both the age check and the end of validity that GetValidTill reports, so the two stay in
// step.
constexpr std::chrono::days kValidityWithoutNextUpdate{1};

/// A trace operand for what one of OpenSSL's printers writes.
template <std::invocable<BIO*> Print>
struct Printed {
    Print print;

    friend vek::trace::Stream& operator<<(vek::trace::Stream& stream, const Printed& operand) {
        const crypto::BioPtr text = crypto::MakeMemoryBio();
        operand.print(text.get());
        return stream << crypto::MemoryBioText(text.get());
    }
};
template <class Print>
Printed(Print) -> Printed<Print>;

struct CertIdText {
    OCSP_CERTID* id;

    friend vek::trace::Stream& operator<<(vek::trace::Stream& stream, CertIdText operand) {
        ASN1_INTEGER* serial = nullptr;
        // The serial number is borrowed from the ID and must not be freed.
        OCSP_id_get0_info(nullptr, nullptr, nullptr, &serial, operand.id);
        return stream << "{ SerialNumber: " << Printed{[serial](BIO* text) { i2a_ASN1_INTEGER(text, serial); }} << " }";
    }
};

struct TimeText {
    const ASN1_GENERALIZEDTIME* time;

    friend vek::trace::Stream& operator<<(vek::trace::Stream& stream, TimeText operand) {
        if (!operand.time)
            return stream << "nullptr";
        if (const auto converted = GeneralizedTimeToDateTime(operand.time))
            return stream << *converted;
        return stream << "raw-" << static_cast<const void*>(ASN1_STRING_get0_data(operand.time));
    }
};

/// Whether `now` lies within the certificate's validity. A key whose certificate has expired is no longer guarded.
bool IsCurrent(const X509* certificate, DateTime now) {
    // Comparing with the exact codes makes a time that cannot be read count as not current. The
    // certificate is current at the second of notBefore and no longer at that of notAfter.
    std::time_t at = vek::datetime::UnixTimeFromFileTime(now);
    // X509_cmp_time answers -1 for a time at or before `at`, 1 for a later one, and 0 when it cannot tell.
    return X509_cmp_time(X509_get0_notBefore(certificate), &at) == -1 &&
           X509_cmp_time(X509_get0_notAfter(certificate), &at) == 1;
}

/// RFC 6960, 4.2.2.2: the issuer itself, or a current certificate that the issuer made for the purpose.
bool MaySignFor(X509* signer, X509* issuer, DateTime now) {
    const X509_NAME* issuerName = X509_get_subject_name(issuer);
    // Both routes below need this key: one compares it with the signer's, the other verifies the
    // signer's certificate with it.
    EVP_PKEY* issuerKey = X509_get0_pubkey(issuer);
    if (!issuerKey)
        return false;
    // Name and key are compared, not the whole certificate, so an issuer certificate renewed with
    // the same key still matches. EVP_PKEY_eq can also answer with negative codes, hence the test
    // for exactly 1.
    if (X509_NAME_cmp(X509_get_subject_name(signer), issuerName) == 0 &&
        EVP_PKEY_eq(X509_get0_pubkey(signer), issuerKey) == 1)
        return true;
    // Without the extension, OpenSSL reports every usage.
    return (X509_get_extension_flags(signer) & EXFLAG_XKUSAGE) &&
           (X509_get_extended_key_usage(signer) & XKU_OCSP_SIGN) &&
           X509_NAME_cmp(X509_get_issuer_name(signer), issuerName) == 0 && X509_verify(signer, issuerKey) == 1 &&
           IsCurrent(signer, now);
}

void VerifySignature(vek::ITracer* tracer, OCSP_BASICRESP* response, const Subject& subject, STACK_OF(X509) * signers) {
    X509* signer = nullptr;
    // OCSP_NOVERIFY makes OpenSSL check the signature but build no chain, which is why no store is
    // passed. Whether the signer has any authority is therefore decided by MaySignFor alone, and
    // dropping that call would accept any certificate that the response itself carries.
    if (OCSP_basic_verify(response, signers, nullptr, OCSP_NOVERIFY) == 1 &&
        OCSP_resp_get0_signer(response, &signer, signers) == 1 && MaySignFor(signer, subject.Issuer(), subject.time))
        return;
    VEK_TRACE_ERROR(tracer) << kHttpClientTag << "OCSP verify failed: " << crypto::SslError{};
    VEK_THROW(kUntrustedOscpSignature);
}

vek::result_t CheckOcspResponseValidity(DateTime now, ASN1_GENERALIZEDTIME* thisUpdate,
                                        ASN1_GENERALIZEDTIME* nextUpdate) {
    vek::result_t result = vek::kOk;
    // A later failure replaces the code of an earlier one, but each reason is also put in
    // OpenSSL's error queue, which the caller traces.
    const auto fail = [&result](vek::result_t code, int reason) {
        ERR_raise(ERR_LIB_OCSP, reason);
        result = code;
    };
    // The tolerance widens the window at both ends: at 12:00 thisUpdate may be as late as 12:05,
    // and nextUpdate must lie after 11:55.
    std::time_t latest = vek::datetime::UnixTimeFromFileTime(now) + kClockToleranceSeconds;
    std::time_t earliest = vek::datetime::UnixTimeFromFileTime(now) - kClockToleranceSeconds;

    // X509_cmp_time answers 0 for the forms that DER forbids, such as a local time; these must not pass as current.
    const int start = ASN1_GENERALIZEDTIME_check(thisUpdate) ? X509_cmp_time(thisUpdate, &latest) : 0;
    if (start == 0)
        fail(vek::kUnspecifiedError, OCSP_R_ERROR_IN_THISUPDATE_FIELD);
    else if (start > 0)
        fail(kOcspResponseIsNotYetValid, OCSP_R_STATUS_NOT_YET_VALID);
    if (!nextUpdate) {
        // An answer that names no end is no licence to replay it for ever.
        std::time_t dayAgo = earliest - std::chrono::seconds(kValidityWithoutNextUpdate).count();
        // At 12:00 an answer from 11:55 the day before, or earlier, has expired. The test of
        // `start` keeps an unreadable thisUpdate from being compared again and its error from
        // being replaced.
        if (start != 0 && X509_cmp_time(thisUpdate, &dayAgo) < 0)
            fail(kOcspResponseHasExpired, OCSP_R_STATUS_EXPIRED);
        return result;
    }

    const int end = ASN1_GENERALIZEDTIME_check(nextUpdate) ? X509_cmp_time(nextUpdate, &earliest) : 0;
    if (end == 0)
        fail(vek::kUnspecifiedError, OCSP_R_ERROR_IN_NEXTUPDATE_FIELD);
    else if (end < 0)
        fail(kOcspResponseHasExpired, OCSP_R_STATUS_EXPIRED);
    // Compares the raw octets, which sort in time order because DER writes both times in the same
    // layout, from year down to second.
    if (ASN1_STRING_cmp(nextUpdate, thisUpdate) < 0)
        fail(kOcspResponseIsNotYetValid, OCSP_R_NEXTUPDATE_BEFORE_THISUPDATE);
    return result;
}

DateTime GetValidTill(vek::ITracer* tracer, OCSP_CERTID* id, const ASN1_GENERALIZEDTIME* nextUpdate,
                      DateTime thisUpdate) {
    // A next update that is present but cannot be converted is traced as an error and then treated
    // like a missing one: validity ends one day after thisUpdate.
    if (const auto validTill = GeneralizedTimeToDateTime(nextUpdate))
        return *validTill;
    if (nextUpdate) {
        VEK_TRACE_ERROR(tracer) << kHttpClientTag << "Unable to convert next update time. Certificate "
                                << CertIdText{id} << ", time: " << TimeText{nextUpdate};
    }
    const DateTime validTill = thisUpdate + kValidityWithoutNextUpdate;
    VEK_TRACE_INFO(tracer) << kHttpClientTag << "Certificate next update time is missing. Returning " << validTill;
    return validTill;
}

OcspAnswer CheckOcspBasicResponse(vek::ITracer* tracer, OCSP_RESPONSE* response, OCSP_CERTID* id,
                                  const Subject& subject, STACK_OF(X509) * signers) {
    const crypto::OcspBasicResponsePtr basic(OCSP_response_get1_basic(response));
    // Traced before the check below throws, while OpenSSL's reason is still at hand.
    if (!basic)
        VEK_TRACE_ERROR(tracer) << kHttpClientTag << "Unable to get basic response: " << crypto::SslError{};
    VEK_CHECK(basic);
    VEK_TRACE_DEBUG(tracer) << kHttpClientTag << "OCSP: dont check nonce";
    // Comes before the lookup, so that no status is taken from an answer whose signer has not been
    // accepted.
    VerifySignature(tracer, basic.get(), subject, signers);

    int status = -1;
    int reason = -1;
    ASN1_GENERALIZEDTIME* revocationTime = nullptr;
    ASN1_GENERALIZEDTIME* thisUpdate = nullptr;
    ASN1_GENERALIZEDTIME* nextUpdate = nullptr;
    // The three times point into `basic` and are valid only as long as it lives. `reason` stays -1
    // when the entry gives none.
    if (!OCSP_resp_find_status(basic.get(), id, &status, &reason, &revocationTime, &thisUpdate, &nextUpdate)) {
        VEK_TRACE_WARNING(tracer) << kHttpClientTag << "Certificate " << CertIdText{id} << " not found in response";
        VEK_THROW(vek::kNotFound);
    }

    // A time that cannot be converted becomes a default DateTime here instead of a failure. For a
    // good status, CheckOcspResponseValidity still judges thisUpdate itself.
    const DateTime said = GeneralizedTimeToDateTime(thisUpdate).value_or(DateTime{});
    const DateTime produced = GeneralizedTimeToDateTime(OCSP_resp_get0_produced_at(basic.get())).value_or(DateTime{});
    // Revoked is returned ahead of the validity check, so an answer past its next update still
    // revokes; outdated news of a revocation is not dropped.
    if (status == V_OCSP_CERTSTATUS_REVOKED) {
        VEK_TRACE_INFO(tracer) << kHttpClientTag << "Certificate " << CertIdText{id}
                               << " is revoked, reason: " << reason << " (" << OCSP_crl_reason_str(reason)
                               << "), revokeTime: " << TimeText{revocationTime};
        return {CertRevokeStatus::kRevoked, GetValidTill(tracer, id, nextUpdate, said), said, produced};
    }
    // Unknown is an answer and not an error, but it carries no end of validity.
    if (status != V_OCSP_CERTSTATUS_GOOD)
        return {CertRevokeStatus::kUnknown, {}, said, produced};

    const vek::result_t validity = CheckOcspResponseValidity(subject.time, thisUpdate, nextUpdate);
    VEK_TRACE_INFO(tracer) << kHttpClientTag << " OCSP check validity result: " << MakeHttpResultFormatter(validity)
                           << ' ' << crypto::SslError{} << " currentTime " << subject.time
                           << "; thisUpdate: " << TimeText{thisUpdate} << "; nextUpdate " << TimeText{nextUpdate};
    // Throws only after the trace above, so that a refused answer leaves its times and OpenSSL's
    // reasons in the log.
    VEK_CHECK_RESULT(validity);
    return {CertRevokeStatus::kGood, GetValidTill(tracer, id, nextUpdate, said), said, produced};
}

}  // namespace

// Without such locations the certificate yields a null list, for which OpenSSL counts -1; the loop
// is then skipped and the result is empty.
Urls GetOcspResponderUrls(X509* certificate) {
    const platform::UniqueHandle<STACK_OF(OPENSSL_STRING), X509_email_free> locations(X509_get1_ocsp(certificate));
    Urls urls;
    for (int i = 0; i < sk_OPENSSL_STRING_num(locations.get()); ++i)
        urls.emplace_back(sk_OPENSSL_STRING_value(locations.get(), i));
    return urls;
}

// SHA-1 serves here to identify the issuer by hashes of its name and key, and no signature rests
// on it. The result is null when the subject has no issuer or OpenSSL fails, so callers must test
// it.
crypto::OcspCertIdPtr CreateCertId(const Subject& subject) {
    X509* issuer = subject.Issuer();
    return crypto::OcspCertIdPtr(issuer ? OCSP_cert_to_id(EVP_sha1(), subject.certificate, issuer) : nullptr);
}

crypto::X509StackPtr ListSigners(const Subject& subject) {
    crypto::X509StackPtr signers(sk_X509_new_null());
    if (!signers)
        return nullptr;
    // The last issuer comes first in the list. sk_X509_push takes no reference: the list borrows
    // the certificates from `subject` and must not be used after they are gone.
    for (const crypto::X509Ptr& issuer : subject.issuers | std::views::reverse) {
        if (sk_X509_push(signers.get(), issuer.get()) <= 0)
            return nullptr;
    }
    return signers;
}

vek::bytes_t GetCertIdBytes(const OCSP_CERTID* id) {
    return crypto::ToDer(i2d_OCSP_CERTID, id);
}

vek::bytes_t CreateOcspRequest(vek::ITracer* tracer, const OCSP_CERTID* id) {
    const crypto::OcspRequestPtr request(OCSP_REQUEST_new());
    // OCSP_request_add0_id takes ownership of the ID it is given, so the request gets a duplicate
    // and the caller keeps its own.
    crypto::OcspCertIdPtr copy(OCSP_CERTID_dup(id));
    VEK_REQUIRE(request && copy && OCSP_request_add0_id(request.get(), copy.get()), vek::kOutOfMemory);
    // Given up only once the request owns it. Had the call above failed, `copy` would still free
    // the duplicate; without the release it would be freed twice.
    std::ignore = copy.release();
    VEK_TRACE_DEBUG(tracer) << kHttpClientTag << "OCSPRequest: "
                            << Printed{[&](BIO* text) { OCSP_REQUEST_print(text, request.get(), 0); }};
    return crypto::ToDer(i2d_OCSP_REQUEST, request.get());
}

OcspAnswer ConvertOcspStatus(vek::ITracer* tracer, vek::bytes_view_t der, OCSP_CERTID* id, const Subject& subject,
                             STACK_OF(X509) * signers) {
    const crypto::ScopedErrorQueue errors;
    const auto response = crypto::FromDer<crypto::OcspResponsePtr>(d2i_OCSP_RESPONSE, der);
    VEK_CHECK(response, "Unable to parse OCSP response");
    VEK_TRACE_DEBUG(tracer) << kHttpClientTag << "Response: "
                            << Printed{[&](BIO* text) { OCSP_RESPONSE_print(text, response.get(), 0); }};
    // This status tells whether the responder handled the request, not how the certificate stands.
    // An answer such as "try later" carries no basic response to look into.
    const int status = OCSP_response_status(response.get());
    VEK_CHECK(status == OCSP_RESPONSE_STATUS_SUCCESSFUL, "OCSP response status not successful: ", status, " (",
              OCSP_response_status_str(status), ')');

    const OcspAnswer answer = CheckOcspBasicResponse(tracer, response.get(), id, subject, signers);
    VEK_TRACE_INFO(tracer) << kHttpClientTag << "ConvertOcspStatus: " << OcspStatusToText(answer.status);
    return answer;
}

}  // namespace wirehub::revocation
