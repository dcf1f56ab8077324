/*
 * Decides after a handshake whether a chain needs a revocation check, and runs that check
 * asynchronously between two attempts. CheckCertificateRevocation answers at once where it can;
 * otherwise it stores the chain and the stapled response and returns false. StartRevocationCheck
 * passes both to the host's checker, and OnStopRevocationCheck turns the outcome into a result. A
 * good chain is remembered by its digest, so the handshake of the next attempt passes without
 * another check.
 */
#include "http/curl/tls/revocation_check.h"

#include "crypto/trace.h"
#include "http/common/revocation_policy.h"
#include "http/curl/processor/processor_facade.h"
#include "tls/certificate_checks.h"
#include "tls/revocation_rules.h"
#include "vek/error/check.h"

namespace wirehub::http_client {
namespace {

/// Enough for a name that several servers share, each with a certificate of its own.
constexpr std::uint32_t kMostUnusedConnections = 16;

// Covers the DER bytes of the whole chain in order, so the same leaf with another intermediate
// counts as a different chain.
tls::Digest DigestOf(const tls::CertificateChainInfo& chain) {
    tls::Fingerprint fingerprint;
    for (const vek::bytes_view_t der : chain.Der())
        fingerprint.Add(der);
    return fingerprint.Finish();
}

// The list is a copy that must be freed, hence the handle. It is null if the certificate names no
// responder; its count is then -1, which the comparison also covers.
bool NamesOcspResponder(X509* certificate) noexcept {
    const platform::UniqueHandle<STACK_OF(OPENSSL_STRING), X509_email_free> urls(X509_get1_ocsp(certificate));
    return sk_OPENSSL_STRING_num(urls.get()) > 0;
}

}  // namespace

// Joins the checker's callback interface to the operation that the request waits for: either
// method ends the wait through Answer.
class RevocationCheck::AsyncRevocationProxyCallback final
    : public vek::Implements<ICertificatesRevocationCheckerCallback>,
      public PendingOperation {
public:
    explicit AsyncRevocationProxyCallback(vek::ITracer* tracer) : m_tracer(tracer) {
        VEK_TRACE_INFO(m_tracer) << "AsyncRevocationProxyCallback " << this;
    }

    ~AsyncRevocationProxyCallback() override { VEK_TRACE_INFO(m_tracer) << "~AsyncRevocationProxyCallback " << this; }

    vek::result_t CertificateChecked(CertRevokeStatus verdict) override {
        VEK_TRACE_INFO(m_tracer) << "AsyncRevocationProxyCallback CertificateChecked " << this;
        // A revoked certificate is also answered with kOk, since the check itself succeeded;
        // `status` carries the verdict.
        Answer(vek::kOk, [&] { status = verdict; });
        return vek::kOk;
    }

    vek::result_t CheckFailed(vek::result_t result) override {
        VEK_TRACE_INFO(m_tracer) << "AsyncRevocationProxyCallback CheckFailed " << this;
        Answer(result);
        return vek::kOk;
    }

    // Empty if the check failed or ended without a verdict, which OnStopRevocationCheck tells
    // apart from a bad one.
    std::optional<CertRevokeStatus> status;

private:
    // A counted reference, because the destructor still writes to it.
    const vek::objptr_t<vek::ITracer> m_tracer;
};

// Does no lookup when the request asks for no check. A policy given with the request takes
// precedence over the host's. A missing checker is no error yet, since a chain may be settled
// without one.
RevocationCheck::RevocationCheck(const RequestLog& log, ClientContext& client, const CurlRequestParameters& request,
                                 const RequestTarget& target, VerificationLog& findings)
    : m_log(log), m_client(client), m_settings(request.settings), m_target(target), m_findings(findings) {
    if (!m_settings.checkCertificateRevocation)
        return;
    FindChecker();
    if (m_settings.revocationPolicy) {
        m_policy = *m_settings.revocationPolicy;
        return;
    }
    const auto hostPolicy = vek::TryGetInterface<kostyl::ICertificateVerificationPolicy>(client.host.Locator());
    if (hostPolicy)
        VEK_TRACE_INFO(m_log.tracer) << kTag << "Found m_certVerificationPolicy!";
    m_policy = http::GetFinalRevocationCheckPolicy(client.host.Locator(), m_log.tracer, hostPolicy.get());
}

// m_callback is set only between start and stop, so this closes a check that is abandoned midway.
RevocationCheck::~RevocationCheck() {
    if (m_callback)
        m_callback->Close();
}

// Prefers the newer interface and otherwise asks the older service for it. If neither service
// exists, m_checker stays null; an older service that lacks the newer interface throws.
void RevocationCheck::FindChecker() {
    vek::result_t result = vek::GetInterface(m_client.host.Locator(), m_checker);
    if (m_checker)
        return;
    VEK_TRACE_INFO(m_log.tracer) << kTag << "Cant get ICertificatesRevocationChecker2 " << ResultText(result);
    vek::objptr_t<certificate_revocation_checker::ICertificatesRevocationChecker> older;
    result = vek::GetInterface(m_client.host.Locator(), older);
    if (!older) {
        VEK_TRACE_INFO(m_log.tracer) << kTag
                                     << "Cant get certificate_revocation_checker::ICertificatesRevocationChecker "
                                     << ResultText(result);
        return;
    }
    m_checker = vek::TryQueryInterface<ICertificatesRevocationChecker2>(older.get());
    VEK_REQUIRE(m_checker, vek::kInterfaceNotSupported, "Cant query ICertificatesRevocationChecker2 ");
}

// True lets the connection be used. False holds it back, either because the chain is refused or
// because a verdict must be fetched first.
bool RevocationCheck::CheckCertificateRevocation(SSL* ssl, tls::CertificateChainInfo chain) {
    // Reset on entry and raised again only at the end, so it counts handshakes in a row that
    // needed a new check. Sixteen are allowed; the seventeenth throws, which ends the loop with a
    // server whose chain keeps changing.
    const std::uint32_t unusedConnections = std::exchange(m_unusedConnections, 0);
    if (chain.IsEmpty()) {
        TRACE_REQUEST(INFO, m_log) << " no certs were found to check ";
        return true;
    }
    if (std::ranges::count(m_goodChains, DigestOf(chain)) != 0) {
        TRACE_REQUEST(INFO, m_log) << ": CheckCertificateRevocation stopped: m_certsWereChecked already";
        return true;
    }

    m_staple = vek::ToBytes(tls::ReadStapledOcspResponse(ssl));
    if (!m_staple.empty()) {
        TRACE_REQUEST(DEBUG, m_log) << "\tOCSP response received";
    } else {
        TRACE_REQUEST(WARNING, m_log) << "\tNo OCSP response received";
        // A certificate with this feature promises a stapled response, so its absence is a refusal
        // under each policy, before the policy is looked at.
        if (tls::HasStatusRequestTlsFeature(m_log.tracer, chain.Leaf())) {
            TRACE_REQUEST(ERROR, m_log) << " must-staple is set, but ocsp response was not found. ";
            return FailForMissingStaple(chain);
        }
        // With stapling as the only source, a missing response is refused if the leaf names a
        // responder and accepted if it names none.
        if (m_policy == kCheckOcspStapling && NamesOcspResponder(chain.Leaf())) {
            TRACE_REQUEST(ERROR, m_log) << " OcspStaplingOnlyCheck is set, but ocsp response was not found. ";
            return FailForMissingStaple(chain);
        }
        if (m_policy == kCheckOcspStapling) {
            TRACE_REQUEST(INFO, m_log) << " OcspStaplingOnlyCheck is set, but no ocsp urls were found for "
                                       << crypto::CertificateNames{chain.Leaf()};
            return true;
        }
    }
    // Required only from here on, because the cases above are settled without it.
    VEK_CHECK(m_checker, "There is no revocation checker");
    VEK_CHECK(unusedConnections < kMostUnusedConnections, "The server shows another chain at every handshake");
    m_unusedConnections = unusedConnections + 1;
    m_chain = std::move(chain);
    return false;
}

// The depth given is the last index, 2 for a chain of three. The subtraction cannot wrap, as the
// caller has already returned for an empty chain.
bool RevocationCheck::FailForMissingStaple(const tls::CertificateChainInfo& chain) {
    m_findings.Add(kCertificateUntrustedByOscpStappling, tls::MakeCertificateInfos(chain.Certificates(), false),
                   chain.Certificates().size() - 1);
    return false;
}

// To be called only after CheckCertificateRevocation has returned false to ask for a verdict: that
// call made sure of m_checker and filled m_chain and m_staple.
PendingOperation& RevocationCheck::StartRevocationCheck(vek::datetime::DateTime time) {
    const RevocationRequestSettings settings{
        .dnsClient = m_settings.dns.dnsClient,
        .forceDnsClientForProxy = m_settings.useDnsClientForProxy,
        .impersonationStrategy = static_cast<std::uint32_t>(m_client.curl.GetImpersonationStrategy()),
        .proxySettings = m_settings.customProxySettings};
    m_callback = vek::MakeObject<AsyncRevocationProxyCallback>(m_log.tracer);
    const vek::result_t result = m_checker->CheckCertificatesRevocation(
        &settings, m_target.Url(), m_chain.Der(), m_staple, m_policy, time, m_callback.get(), m_callback->PutHandle());
    // A checker that fails to start is reported through the callback as well, so the caller waits
    // for one operation in both cases.
    if (vek::Failed(result))
        m_callback->CheckFailed(result);
    TRACE_REQUEST(INFO, m_log) << " Wait for revocation check";
    return *m_callback;
}

vek::result_t RevocationCheck::OnStopRevocationCheck() {
    // Taking the pointer out keeps the destructor from closing the same callback again. The status
    // is read after Close.
    const auto callback = std::exchange(m_callback, nullptr);
    const vek::result_t failure = callback->Close();
    const tls::CertificateChainInfo chain = std::exchange(m_chain, {});
    if (callback->status == CertRevokeStatus::kGood) {
        VEK_TRACE_INFO(m_log.tracer) << "Req " << m_log.request << " <-CertificateChecked good";
        m_goodChains.push_back(DigestOf(chain));
        return vek::kOk;
    }
    // A verdict is present but is not kGood, so the chain is refused.
    if (callback->status) {
        VEK_TRACE_ERROR(m_log.tracer) << "Req " << m_log.request << " <-CertificateChecked revoked";
        return kInvalidPeerCertificate;
    }
    VEK_TRACE_ERROR(m_log.tracer) << "Req " << m_log.request << "<- CheckFailed " << ResultText(failure);
    // The request's own time ran out, as on the engine; the check's failures are the revocation's.
    if (callback->HasExpired())
        return failure;
    // Failures of the check itself are mapped to revocation results; an expired wait has already
    // returned its own code above.
    const vek::result_t result = tls::ToRevocationCheckResult(failure);
    if (result != failure) {
        VEK_TRACE_INFO(m_log.tracer) << "Req " << m_log.request << " certificate revocation error conderted to "
                                     << ResultText(result);
    }
    return result;
}

}  // namespace wirehub::http_client
