#include "revocation/bounded_sink.h"
#include "revocation/cache/cached_crl_io.h"
#include "revocation/crl.h"
#include "revocation/crl_file_signature.h"
#include "revocation/status_query.h"
#include "revocation/trace_tag.h"
#include "vek/datetime/date_time.h"
#include "vek/error/check.h"
#include "vek/network/mask_url.h"
#include "vek/text/ascii.h"
#include "vek/trace/trace.h"

namespace wirehub::revocation {
namespace {

using vek::network::MaskUrl;

constexpr vek::string_view_t kCrlTypes[] = {"application/pkix-crl", "application/x-pkcs7-crl",
                                            "application/octet-stream"};

/// The list goes straight into a file of the cache's, which the cache takes over once the list has been verified,
/// unless the cache holds a newer one. A list that the cache refuses still counts.
class CrlQuery final : public StatusQuery {
public:
    CrlQuery(const CertRevokeHelper& helper, const QueryRules& rules, const Subject& subject, vek::string_view_t url)
        : StatusQuery(helper, rules, subject, url) {}

private:
    std::optional<Cached<CertRevokeStatus>> FindInCache() override {
        const auto cached = m_helper.TryToFindCRLListInCache(m_url, m_subject.time);
        if (!cached) {
            VEK_TRACE_DEBUG(m_tracer) << kHttpClientTag << "Req " << this
                                      << " CRL was NOT found in cache: " << MaskUrl(m_url);
            return {};
        }
        VEK_TRACE_DEBUG(m_tracer) << kHttpClientTag << "Req " << this << " CRL was found in cache: " << MaskUrl(m_url)
                                  << ": " << cached->item;
        try {
            VerifyCrlScope(m_tracer, cached->value.get(), m_url);
        } catch (...) {
            // A list that can decide nothing, which an older build kept, goes, so that the next look fetches one that
            // can. One that only does not cover this certificate, or is not its issuer's, still decides for others.
            m_helper.Cache().DeleteCRLFile(m_url);
            throw;
        }
        const CertRevokeStatus status = CheckCertificateInCrl(m_tracer, cached->value.get(), m_subject, m_url);
        m_kept = KeptList{*CRL_get_last_time(m_tracer, cached->value.get()), status};
        return {{status, cached->item}};
    }

    bool IsItPossibleToMakeRequest() override {
        const bool possible = m_helper.Cache().IsItPossibleToMakeCrlRequestTo(m_url, m_subject.time) == vek::kOk;
        VEK_TRACE_DEBUG(m_tracer) << kHttpClientTag << "IsItPossibleToMakeCRLRequestTo " << MaskUrl(m_url) << ": "
                                  << (possible ? "yes" : "no");
        return possible;
    }

    void UpdateRequestInfo() override { m_helper.Cache().UpdateCrlRequestInfo(m_url, m_subject.time); }

    Download DescribeDownload() override {
        vek::wstring_t folder;
        VEK_CHECK_RESULT(m_helper.Cache().GetCrlFilesLocation(folder));
        m_file = vek::MakeObject<CachedCrlIo>(m_helper.Locator(), folder);
        return {.sink = vek::MakeObject<BoundedSink>(m_file, kMostCrlBytes)};
    }

    CertRevokeStatus Accept(vek::string_view_t contentType, const CacheHeaders& caching) override {
        if (std::ranges::count(kCrlTypes, vek::text::ToLowerAscii(contentType)) == 0) {
            VEK_TRACE_NOTICE(m_tracer) << kHttpClientTag
                                       << "Invalid content type of CRL response. Content-Type:" << contentType;
            VEK_THROW(vek::kInvalidResult, "invalid content type ", contentType);
        }
        VerifyCrlFileSignature(m_tracer, m_file.get(), m_subject.Issuer());
        const crypto::X509CrlPtr crl = ReadCrl(m_tracer, m_file.get(), "crl from from bio error ");
        VEK_CHECK(crl);
        VEK_TRACE_DEBUG(m_tracer) << kHttpClientTag << "CRL has been downloaded from url: " << MaskUrl(m_url);

        const CertRevokeStatus status = CheckCertificateInCrl(m_tracer, crl.get(), m_subject, m_url);
        const vek::datetime::DateTime lastUpdate = *CRL_get_last_time(m_tracer, crl.get());
        if (m_kept && StandsOver(m_kept->lastUpdate, m_kept->status, lastUpdate, status)) {
            VEK_TRACE_WARNING(m_tracer) << kHttpClientTag << "Cached CRL of " << m_kept->lastUpdate << ": "
                                        << OcspStatusToText(m_kept->status) << " stands over the list of " << lastUpdate
                                        << ": " << OcspStatusToText(status);
            return m_kept->status;
        }
        const auto nextUpdate = CRL_get_next_time(m_tracer, crl.get());
        // A list that names no next update is not kept.
        m_unkept = !nextUpdate || !Kept(m_helper.Cache().StoreCRLFile(m_url, *nextUpdate, m_subject.time, caching.etag,
                                                                      caching.maxAge, m_file.get()));
        return status;
    }

    vek::result_t UpdateStartTime(std::optional<std::uint32_t> maxAge) override {
        return m_helper.Cache().UpdateCRLStartTime(m_url, m_subject.time, maxAge);
    }

    const char* MethodName() const noexcept override { return "CRL"; }

    /// What the list that the cache held for the URL said, which a replayed older one must not undo.
    struct KeptList {
        vek::datetime::DateTime lastUpdate;
        CertRevokeStatus status;
    };

    vek::objptr_t<CachedCrlIo> m_file;
    std::optional<KeptList> m_kept;
};

}  // namespace

std::unique_ptr<StatusQuery> MakeCrlQuery(const CertRevokeHelper& helper, const QueryRules& rules,
                                          const Subject& subject, vek::string_view_t url) {
    return std::make_unique<CrlQuery>(helper, rules, subject, url);
}

}  // namespace wirehub::revocation
