#pragma once

#include <vek/io.h>

#include "revocation/cache_headers.h"
#include "revocation/cert_revoke_helper.h"
#include "revocation/limits.h"

namespace wirehub::revocation {

/// Bounds the connect of a download, and then each wait for the server.
inline constexpr std::uint32_t kDownloadTimeoutMs = 30'000;

/// Where the checkers of the two HTTP stacks differ over one answer.
struct QueryRules {
    /// The failure for a 304 that nobody asked for.
    vek::result_t unaskedNotModified;
};

/// The request that a query wants made to its URL.
struct Download {
    HttpMethod method = HttpMethod::kGet;
    HttpHeaders headers;
    vek::bytes_t body;
    vek::objptr_t<vek::IIO> sink;
};

struct ResponseHead {
    std::uint16_t statusCode;
    const HttpHeaders& headers;
    vek::string_view_t contentType;  ///< Without its parameters.
};

/// One question about one certificate to one URL: all of it but the transfer, which is the HTTP stack's.
///
/// Call TryWithoutDownload; if that settles nothing, PrepareDownload; and then one of the two completions.
/// Used by one thread at a time.
class StatusQuery {
public:
    virtual ~StatusQuery() = default;

    /// The outcome, when the cache or the throttle decides it. Throws for a cached CRL that does not verify.
    std::optional<Outcome> TryWithoutDownload();

    Download PrepareDownload();

    Outcome OnResponse(const ResponseHead& response) noexcept;

    /// A cached answer that was only due for refresh still holds.
    Outcome OnTransferFailed(vek::result_t result) noexcept;

    const vek::string_t& Url() const noexcept { return m_url; }

protected:
    StatusQuery(const CertRevokeHelper& helper, const QueryRules& rules, const Subject& subject, vek::string_view_t url)
        : m_helper(helper), m_rules(rules), m_subject(subject), m_url(url) {}

    virtual std::optional<Cached<CertRevokeStatus>> FindInCache() = 0;
    virtual bool IsItPossibleToMakeRequest() = 0;
    virtual void UpdateRequestInfo() = 0;
    virtual Download DescribeDownload() = 0;

    /// Verifies what the sink has received, and stores it; sets m_unkept where the cache did not take it.
    virtual CertRevokeStatus Accept(vek::string_view_t contentType, const CacheHeaders& caching) = 0;

    /// Starts the life of the cached entry anew; the cache's result.
    virtual vek::result_t UpdateStartTime(std::optional<std::uint32_t> maxAge) = 0;

    /// "OCSP" or "CRL".
    virtual const char* MethodName() const noexcept = 0;

    const CertRevokeHelper m_helper;
    vek::ITracer* const m_tracer = m_helper.Tracer();
    const QueryRules m_rules;
    const Subject m_subject;
    const vek::string_t m_url;
    /// The answer went nowhere. The throttle then stays open: whoever found it closed would find no answer either.
    bool m_unkept = false;

    /// ForgiveStore for this query's answer.
    bool Kept(vek::result_t stored) const noexcept;

private:
    CertRevokeStatus Judge(const ResponseHead& response);

    std::optional<Cached<CertRevokeStatus>> m_cached;
};

/// A cache that cannot be written fails nothing but the cache: the answer in hand decides all the same. Traces a
/// store that failed, of the `method`'s answer from `url` (none for a staple); true when it did not fail.
bool ForgiveStore(vek::ITracer* tracer, const char* method, vek::string_view_t url, vek::result_t stored) noexcept;

/// Throws kNotSupported for a subject that has no issuer.
std::unique_ptr<StatusQuery> MakeOcspQuery(const CertRevokeHelper& helper, const QueryRules& rules,
                                           const Subject& subject, vek::string_view_t url);

std::unique_ptr<StatusQuery> MakeCrlQuery(const CertRevokeHelper& helper, const QueryRules& rules,
                                          const Subject& subject, vek::string_view_t url);

/// The status of a server's certificate by the OCSP response that came with the handshake, which goes into the cache.
Outcome CheckOcspStapplingStatus(const CertRevokeHelper& helper, const Subject& server,
                                 vek::bytes_view_t staple) noexcept;

}  // namespace wirehub::revocation
