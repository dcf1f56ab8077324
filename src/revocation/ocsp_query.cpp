/*
 * Asks an OCSP responder about one certificate, and judges a response that a server has stapled to
 * its handshake. OcspQuery supplies the steps that StatusQuery calls in turn: cache lookup,
 * throttle test, request, verification and storing. Its certificate id, cache key and signers are
 * made once, at construction, and serve those steps. CheckStaple verifies in the same way but
 * downloads nothing. On both paths an answer is verified first, then compared with what the cache
 * keeps, and only then stored.
 */
#include "crypto/trace.h"
#include "revocation/bounded_sink.h"
#include "revocation/status_query.h"
#include "revocation/trace_tag.h"
#include "vek/error/check.h"
#include "vek/error/guard.h"
#include "vek/io/memory_io.h"
#include "vek/network/mask_url.h"
#include "vek/text/ascii.h"
#include "vek/trace/trace.h"

namespace wirehub::revocation {
namespace {

constexpr vek::string_view_t kResponseType = "application/ocsp-response";

// For the trust anchor Issuer() is null, so this throws kNotSupported before an id is tried, and
// no OcspQuery can be built for it.
crypto::OcspCertIdPtr RequireCertId(const Subject& subject) {
    VEK_REQUIRE(subject.Issuer(), vek::kNotSupported, "Unable to find issuer");
    crypto::OcspCertIdPtr id = CreateCertId(subject);
    VEK_REQUIRE(id, vek::kNotSupported, "Unable to create OCSP_CERTID");
    return id;
}

// The caller picks the failure code: a query reports kOutOfMemory, the staple path
// kCertificateUntrustedByOscpStappling.
crypto::X509StackPtr RequireSigners(const Subject& subject, vek::result_t failure) {
    crypto::X509StackPtr signers = ListSigners(subject);
    VEK_REQUIRE(signers, failure, "Can't add partially trusted cert");
    return signers;
}

class OcspQuery final : public StatusQuery {
public:
    OcspQuery(const CertRevokeHelper& helper, const QueryRules& rules, const Subject& subject, vek::string_view_t url)
        : StatusQuery(helper, rules, subject, url) {}

private:
    // May run twice for one query, because TryWithoutDownload looks again when it finds the
    // throttle closed.
    std::optional<Cached<CertRevokeStatus>> FindInCache() override {
        const crypto::QuotedSubject name{m_subject.certificate};
        auto cached = m_helper.TryToFindCertificateInCache(m_id.get(), m_key, m_subject, m_signers.get());
        if (cached) {
            VEK_TRACE(m_tracer, TraceLevelOf(cached->value))
                << kHttpClientTag << "Certificate \"" << name
                << "\" OCSP status (from cache): " << OcspStatusToText(cached->value) << " : " << cached->item;
        } else {
            VEK_TRACE_DEBUG(m_tracer) << kHttpClientTag << "Unable to find certId in cache " << name;
        }
        return cached;
    }

    // Only kOk counts as a yes; a failure of the cache itself also reads as a closed throttle. The
    // record is kept per URL and certificate key, and UpdateRequestInfo must pass the same pair.
    bool IsItPossibleToMakeRequest() override {
        const bool possible =
            m_helper.Cache().IsItPossibleToMakeOcspRequestTo(m_url, m_key, m_subject.time) == vek::kOk;
        VEK_TRACE_DEBUG(m_tracer) << kHttpClientTag << "isItPossibleToMakeRequestTo " << vek::network::MaskUrl(m_url)
                                  << " : " << (possible ? "yes" : "no");
        return possible;
    }

    void UpdateRequestInfo() override { m_helper.Cache().UpdateOcspRequestInfo(m_url, m_key, m_subject.time); }

    Download DescribeDownload() override {
        // A new sink for each download, so that Accept never reads bytes left from an earlier one.
        // The HTTP stack writes through the BoundedSink, while the query keeps the inner MemoryIo
        // to read from.
        m_sink = vek::MakeObject<vek::MemoryIo>();
        return {.method = HttpMethod::kPost,
                .headers = {{"Content-Type", "application/ocsp-request"}},
                .body = CreateOcspRequest(m_tracer, m_id.get()),
                .sink = vek::MakeObject<BoundedSink>(m_sink, kMostOcspResponseBytes)};
    }

    // The order matters: ConvertOcspStatus throws for a response that does not verify, so such
    // bytes never reach the store below.
    CertRevokeStatus Accept(vek::string_view_t contentType, const CacheHeaders& caching) override {
        if (!vek::text::EqualsNoCase(contentType, kResponseType)) {
            VEK_TRACE_NOTICE(m_tracer) << kHttpClientTag
                                       << "Invalid content type of OCSP response. Content-Type:" << contentType
                                       << " != " << kResponseType;
            VEK_THROW(vek::kInvalidResult, "invalid content type ", contentType);
        }
        const vek::bytes_view_t response = vek::AsBytes(m_sink->Content());
        VEK_CHECK(!response.empty(), "Empty response");
        const OcspAnswer answer = ConvertOcspStatus(m_tracer, response, m_id.get(), m_subject, m_signers.get());
        // A newer cached answer decides, and the response is dropped. m_unkept stays false, so the
        // request is still recorded: the next asker will find that newer answer.
        if (const auto newer = m_helper.FindNewerCachedAnswer(m_id.get(), m_key, m_subject, m_signers.get(), answer))
            return newer->status;
        // A failed store does not change the verdict. It only sets m_unkept, which makes
        // OnResponse leave the throttle open.
        m_unkept = !Kept(
            m_helper.StoreCertificateStatus(response, m_key, answer, m_subject.time, caching.etag, caching.maxAge));
        return answer.status;
    }

    vek::result_t UpdateStartTime(std::optional<std::uint32_t> maxAge) override {
        return m_helper.UpdateOSCPStartTime(m_key, m_subject.time, maxAge);
    }

    const char* MethodName() const noexcept override { return "OCSP"; }

    // Members are initialized in the order of declaration: m_key is computed from m_id and must
    // stay below it. m_subject belongs to the base and is ready before either.
    const crypto::OcspCertIdPtr m_id = RequireCertId(m_subject);
    const vek::bytes_t m_key = GetCertIdBytes(m_id.get());
    const crypto::X509StackPtr m_signers = RequireSigners(m_subject, vek::kOutOfMemory);
    // Null until DescribeDownload has run, so Accept may only follow PrepareDownload.
    vek::objptr_t<vek::MemoryIo> m_sink;
};

CertRevokeStatus CheckStaple(const CertRevokeHelper& helper, const Subject& server, vek::bytes_view_t staple) {
    vek::ITracer* tracer = helper.Tracer();
    // Tested here although RequireCertId tests it too, so that a lone certificate fails with the
    // stapling code and not with kNotSupported. Such a chain has no issuers, and the message gives
    // its size as 0 + 1 = 1.
    VEK_REQUIRE(server.Issuer(), kCertificateUntrustedByOscpStappling, "Cant check ocsp - certificate chain size ",
                server.issuers.size() + 1);
    const crypto::X509StackPtr signers = RequireSigners(server, kCertificateUntrustedByOscpStappling);
    for (int i = 0; i < sk_X509_num(signers.get()); ++i) {
        VEK_TRACE_DEBUG(tracer) << kHttpClientTag << "Add partially trusted cert '"
                                << crypto::CertificateNames{sk_X509_value(signers.get(), i)};
    }
    VEK_TRACE_DEBUG(tracer) << kHttpClientTag << "CheckOcspStapplingStatus for '"
                            << crypto::CertificateNames{server.certificate}
                            << " :: " << crypto::QuotedSubject{server.Issuer()};

    const crypto::OcspCertIdPtr id = RequireCertId(server);
    // Guard turns a throw into a result code, so that the two validity failures can be renamed to
    // their stapling counterparts. Any failure then leaves at VEK_CHECK_RESULT, before the zeroed
    // answer could be read as a status.
    OcspAnswer answer{};
    vek::result_t result = vek::Guard(
        tracer, kHttpClientTag, [&] { answer = ConvertOcspStatus(tracer, staple, id.get(), server, signers.get()); });
    if (result == kOcspResponseIsNotYetValid)
        result = kOcspStapplingResponseIsNotYetValid;
    else if (result == kOcspResponseHasExpired)
        result = kOcspStapplingResponseHasExpired;
    VEK_CHECK_RESULT(result, "ParseOCSPResponse failed");

    const vek::bytes_t key = GetCertIdBytes(id.get());
    if (const auto newer = helper.FindNewerCachedAnswer(id.get(), key, server, signers.get(), answer))
        return newer->status;
    // The empty URL makes the trace leave out " of ". The returned flag is not needed, because a
    // staple has no throttle to keep open.
    ForgiveStore(tracer, "OCSP", {}, helper.StoreStaple(staple, key, answer, server.time));
    return answer.status;
}

}  // namespace

std::unique_ptr<StatusQuery> MakeOcspQuery(const CertRevokeHelper& helper, const QueryRules& rules,
                                           const Subject& subject, vek::string_view_t url) {
    return std::make_unique<OcspQuery>(helper, rules, subject, url);
}

// Whatever CheckStaple throws becomes outcome.result. The status is assigned only after a normal
// return, so on failure it stays kUnknown.
Outcome CheckOcspStapplingStatus(const CertRevokeHelper& helper, const Subject& server,
                                 vek::bytes_view_t staple) noexcept {
    Outcome outcome;
    outcome.result =
        vek::Guard(helper.Tracer(), kHttpClientTag, [&] { outcome.status = CheckStaple(helper, server, staple); });
    return outcome;
}

}  // namespace wirehub::revocation
