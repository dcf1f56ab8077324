#include "http/engine/request/tls_stage.h"

#include <wirehub/http_result.h>

#include "http/common/headers.h"
#include "http/engine/network_error.h"
#include "tasks/task.h"
#include "tls/revocation_rules.h"
#include "vek/error/check.h"
#include "vek/error/guard.h"

namespace wirehub::http::engine {

using tasks::Async;

std::optional<TlsTarget> TlsStage::Target() const {
    const RequestUrl& url = m_request.url;
    if (!url.IsHttps())
        return std::nullopt;
    const vek::string_t& sni = m_request.parameters.sni;
    return TlsTarget{.verifiedName = vek::string_t(StripBrackets(url.HostForHeaders())),
                     .sni = sni == url.HostForHeaders() ? vek::string_t() : sni,
                     .tunnelPort = m_request.proxy ? url.Port() : std::uint16_t{0},
                     .trust = m_request.config.tlsPolicy->TrustDigest(),
                     .clientIdentity = m_request.config.tlsPolicy->ClientIdentity(),
                     .revocationChecked = m_request.config.checkCertificateRevocation};
}

Async<> TlsStage::Secure(bool offerHttp2) {
    if (!m_request.url.IsHttps() || m_request.connection->IsSsl())
        co_return;
    VEK_TRACE_INFO(m_tracer) << "NeedToUpgradeToSsl";
    UpgradeConnectionToSsl(offerHttp2);
    co_await AsyncHandshake();
    m_request.ReportConnectionInfo(ConnectionState::kTlsHandshakeDone, m_request.connection->GetRemoteEndpoint(),
                                   m_request.connection->GetLocalEndpoint());
    AddVlxVerdicts();
    VEK_TRACE_INFO(m_tracer) << "AsyncHandshake completed";
    m_request.ThrowIfCancelled();
    if (m_verification->NeedsRevocationCheck())
        co_await CheckCertificateRevocation();
}

void TlsStage::UpgradeConnectionToSsl(bool offerHttp2) {
    VEK_TRACE_INFO(m_tracer) << "Upgrade connection to SSL";
    if (!m_verification)
        m_verification = std::make_unique<tls::SslVerificationContext>(m_tracer, m_request.client->ssl, m_errors);

    const TlsTarget target = *Target();
    const auto setUpContext = [&](SSL_CTX* context) {
        if (m_request.config.sslContextCallback) {
            VEK_TRACE_INFO(m_tracer) << "Use custom ssl context callback";
            return m_request.config.sslContextCallback(context);
        }
        m_verification->SetupSslContext(context,
                                        {m_request.connection->GetRemoteEndpoint(), m_request.url.Text(),
                                         m_request.parameters.method, target.verifiedName},
                                        offerHttp2);
    };
    const auto setUpConnection = [&](SSL* ssl) {
        m_verification->SetupSsl(ssl, target.verifiedName, m_request.url.Port(), m_request.parameters.sni);
    };
    m_request.connection->UpgradeToSsl(target, m_request.client->resources->tlsContexts.Take(), setUpContext,
                                       setUpConnection);
}

Async<> TlsStage::AsyncHandshake() {
    const tasks::TaskScheduler& scheduler = m_request.scheduler.GetScheduler();
    for (bool done = co_await TryHandshake(); !done; done = co_await TryHandshake()) {
        // The host may be asking a person.
        m_request.connectTimer.Stop();
        co_await tasks::Await(m_verification->CreateClientCertificateTask(m_request.token, scheduler), scheduler);
        m_request.connectTimer.Start();
        VEK_TRACE_INFO(m_tracer) << "Repeating ssl handshake";
    }
}

Async<bool> TlsStage::TryHandshake() {
    try {
        co_await m_request.connection->AsyncHandshake(m_request.token);
    } catch (const BoostErrorCodeException&) {
        if (m_verification->IsClientCertificateAwaited())
            co_return false;
        if (const std::optional<vek::result_t> found = m_verification->VerificationResult())
            VEK_THROW(ResultForCaller(tls::ToRevocationCheckResult(*found)));
        throw;
    }
    co_return true;
}

void TlsStage::AddVlxVerdicts() {
    constexpr vek::string_view_t kVerdictsHeader = "qv-vlx";
    if (!m_request.config.HasFlag(http_client_flags::kReportVlxVerdicts))
        return;
    // The verdicts of an earlier connection are not this server's.
    HttpHeaders& headers = m_request.parameters.headers;
    std::erase_if(headers, [&](const HttpHeaderItem& item) { return item.name == kVerdictsHeader; });
    if (!m_verification->VlxVerdicts().empty())
        AddHeader(headers, kVerdictsHeader, m_verification->VlxVerdicts());
}

Async<> TlsStage::CheckCertificateRevocation() {
    VEK_TRACE_INFO(m_tracer) << "CheckCertificateRevocation ";
    const tasks::TaskScheduler& scheduler = m_request.scheduler.GetScheduler();
    m_request.timings.StartMeasurement(HttpRequestTimings::kRevocationCheck);
    vek::result_t result = vek::kOk;
    try {
        // The check borrows the chain, so even a cancelled request waits for its end.
        co_await tasks::Await(
            m_verification->CheckOcspMustStaple(m_request.parameters.customProxySettings, m_request.token, scheduler),
            scheduler);
    } catch (...) {
        result = vek::ManageException(m_tracer);
    }
    m_request.timings.StopMeasurement(HttpRequestTimings::kRevocationCheck);
    m_request.ThrowIfCancelled();
    if (vek::Failed(result)) {
        VEK_TRACE_ERROR(m_tracer) << "CheckCertificateRevocation failed";
        VEK_THROW(
            ResultForCaller(result == kServerCertificateIsRevoked ? result : tls::ToRevocationCheckResult(result)));
    }
}

vek::result_t TlsStage::ResultForCaller(vek::result_t found) const noexcept {
    return m_request.parameters.hideCertificateCheckErrors && found != vek::kOutOfMemory ? kInvalidPeerCertificate
                                                                                         : found;
}

void TlsStage::Reset() noexcept {
    if (m_verification)
        m_verification->Reset();
}

const HttpsErrors& TlsStage::CollectErrors(vek::result_t result) {
    if (result == kSslConnectError && m_verification && m_errors.verificationErrors.empty())
        m_verification->AddVerificationResult(result);
    return m_errors;
}

}  // namespace wirehub::http::engine
