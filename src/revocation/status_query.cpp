/*
 * Decides a certificate's status for one URL around a transfer that the caller carries out.
 * TryWithoutDownload settles what the cache or the throttle can; otherwise PrepareDownload
 * describes the request, and OnResponse or OnTransferFailed ends the query. The entry found in the
 * first step is kept in m_cached: it supplies the ETag, answers a 304 and stands in when the
 * transfer fails. The virtual methods supply what differs between OCSP and CRL.
 */
#include "revocation/status_query.h"

#include "crypto/trace.h"
#include "revocation/trace_tag.h"
#include "vek/error/check.h"
#include "vek/error/guard.h"
#include "vek/network/mask_url.h"
#include "vek/trace/trace.h"

namespace wirehub::revocation {
namespace {

constexpr std::uint16_t kHttpOk = 200;
constexpr std::uint16_t kHttpNotModified = 304;

}  // namespace

bool ForgiveStore(vek::ITracer* tracer, const char* method, vek::string_view_t url, vek::result_t stored) noexcept {
    if (vek::Succeeded(stored))
        return true;
    VEK_TRACE_WARNING(tracer) << kHttpClientTag << "The " << method << " answer" << (url.empty() ? "" : " of ")
                              << vek::network::MaskUrl(url) << " is not cached: " << vek::trace::ResultCodeText{stored};
    return false;
}

bool StatusQuery::Kept(vek::result_t stored) const noexcept {
    return ForgiveStore(m_tracer, MethodName(), m_url, stored);
}

// An entry not yet due for refresh is returned at once. An entry that is due, or none, leads to a
// download if the throttle is open, which the empty result signals. With the throttle closed, a
// due entry is still used, and without one the limit error is returned with status kUnknown.
std::optional<Outcome> StatusQuery::TryWithoutDownload() {
    m_cached = FindInCache();
    if (m_cached && !m_helper.IsItPossibleToUpdateRevokationInfo(m_subject.time, m_cached->item))
        return Outcome{.status = m_cached->value};
    if (IsItPossibleToMakeRequest())
        return {};

    VEK_TRACE_ERROR(m_tracer) << kHttpClientTag << "Unable to make request to " << vek::network::MaskUrl(m_url);
    // The request that closed the throttle may have ended on another thread since the first look.
    if (!m_cached)
        m_cached = FindInCache();
    return m_cached ? Outcome{.status = m_cached->value} : Outcome{kCertificateRevocationRequestLimitExceeded};
}

Download StatusQuery::PrepareDownload() {
    Download download = DescribeDownload();
    // Makes the request conditional, so that the server may reply 304. An entry stored without an
    // ETag is asked for in full.
    if (m_cached && !m_cached->item.m_etag.empty())
        download.headers.push_back({"If-None-Match", m_cached->item.m_etag});
    return download;
}

Outcome StatusQuery::OnResponse(const ResponseHead& response) noexcept {
    Outcome outcome;
    // A response that Judge rejects ends here as a result code, so it is recorded with the
    // throttle as well unless m_unkept was set.
    outcome.result = vek::Guard(m_tracer, kHttpClientTag, [&] { outcome.status = Judge(response); });
    // Only now, and only for an answer that is kept, so that whoever finds the throttle closed also finds the answer.
    if (!m_unkept)
        UpdateRequestInfo();
    return outcome;
}

CertRevokeStatus StatusQuery::Judge(const ResponseHead& response) {
    if (response.statusCode != kHttpOk && response.statusCode != kHttpNotModified) {
        VEK_TRACE_NOTICE(m_tracer) << kHttpClientTag << "Invalid response for " << MethodName()
                                   << " request. Code:" << response.statusCode;
        VEK_THROW(vek::kInvalidResult, "bad http status ", response.statusCode);
    }
    // Parsed before the branch because both paths use it: a 200 stores the ETag and maximum age, a
    // 304 renews the entry with the maximum age.
    const CacheHeaders caching = ParseCacheHeaders(m_tracer, m_subject.time, response.headers);
    if (response.statusCode == kHttpOk)
        return Accept(response.contentType, caching);

    VEK_TRACE_INFO(m_tracer) << kHttpClientTag << "Received 304 - not modified.";
    VEK_REQUIRE(m_cached, m_rules.unaskedNotModified);
    VEK_TRACE_INFO(m_tracer) << kHttpClientTag
                             << "Result from cache is available: " << OcspStatusToText(m_cached->value);
    // The entry is already in the cache, so a failed renewal is traced and changes neither the
    // verdict nor m_unkept.
    Kept(UpdateStartTime(caching.maxAge));
    return m_cached->value;
}

Outcome StatusQuery::OnTransferFailed(vek::result_t result) noexcept {
    VEK_TRACE_ERROR(m_tracer) << kHttpClientTag << "Failed get result from server " << MakeHttpResultFormatter(result);
    if (m_helper.ShouldUpdateLastAccessTime(result))
        UpdateRequestInfo();
    if (!m_cached)
        return {result};
    VEK_TRACE_INFO(m_tracer) << kHttpClientTag << "But result from cache is available " << m_cached->value;
    // No headers arrived, so there is no maximum age to pass on. The outcome below carries kOk,
    // and the transfer error is seen only in the trace.
    Kept(UpdateStartTime(std::nullopt));
    return {.status = m_cached->value};
}

}  // namespace wirehub::revocation
