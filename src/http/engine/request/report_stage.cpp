#include "http/engine/request/report_stage.h"

#include <wirehub/http_result.h>

#include "http/common/statistics.h"
#include "http/engine/http2/ng_error.h"
#include "http/engine/network_error.h"
#include "vek/error/guard.h"
#include "vek/trace/trace.h"

namespace wirehub::http::engine {

vek::result_t ReportStage::RecordFailure() noexcept {
    try {
        throw;
    } catch (const SslErrorException& failure) {
        if (IsTlsError(failure.ErrorCode()))
            m_sslError = failure.ErrorCode().value();
    } catch (const BoostErrorCodeException& failure) {
        m_library = UnderlyingLibrary::kAsio;
        m_libraryError = failure.ErrorCode().value();
        m_handshakeRefused = failure.IsHandshakeAlert() && failure.GetResultCode() == kUnexpectedNetworkError;
    } catch (const NgHttpErrorCodeException& failure) {
        m_library = UnderlyingLibrary::kNghttp2;
        m_libraryError = failure.ErrorCode();
    } catch (...) {
    }
    return vek::ManageException(m_tracer);
}

void ReportStage::Report(vek::result_t result) {
    // The record costs a parse and a digest, so it is made only for those who take it.
    VEK_TRACE_INFO(m_tracer) << "HttpErrorInfo: " << FillHttpErrorInfo(result);
    if (!m_request.config.HasFlag(http_client_flags::kReportHttpsErrors)) {
        VEK_TRACE_INFO(m_tracer) << "ReportHttpsErrors is not set";
        return;
    }
    ReportHttpsErrors(result);
    SendStatistics(result);
}

void ReportStage::ReportHttpsErrors(vek::result_t result) {
    IHttpsErrorSink* sink = m_request.client->httpsErrorSink.get();
    if (!sink)
        return;
    if (const HttpsErrors& errors = m_tls.CollectErrors(result); !errors.empty()) {
        VEK_TRACE_INFO(m_tracer) << " -> HttpsErrorOccurs ";
        sink->HttpsErrorOccurs(errors);
    }
}

void ReportStage::SendStatistics(vek::result_t result) const {
    if (m_request.config.HasFlag(http_client_flags::kDisableHttpErrorInfo)) {
        VEK_TRACE_INFO(m_tracer) << "HttpErrorInfo is disabled";
        return;
    }
    if (vek::Succeeded(result) &&
        !(m_request.transport && IsReportableHttpStatus(m_request.transport->GetStatusCode())))
        return;
    if (const auto sender = vek::TryGetInterface<IHttpQualityStatSender>(m_request.client->locator.get()))
        sender->SendHttpErrorInfoStat(FillHttpErrorInfo(result));
    else
        VEK_TRACE_WARNING(m_tracer) << "HttpErrorInfo: wasnt sent: no IHttpQualityStatSender iface";
}

HttpErrorInfo ReportStage::FillHttpErrorInfo(vek::result_t result) const {
    const IHttpTransport* transport = m_request.transport.get();
    HttpErrorInfo info = MakeHttpErrorInfo(HttpStack::kEngine, m_request.parameters.method, m_request.parameters.url,
                                           GetServerEndpoint());
    info.overallErrorCode = result;
    info.resultHttpStatusCode = transport ? transport->GetStatusCode() : 0;
    if (m_request.proxy.settings)
        info.proxyAuth = ProxyAuthKindForStatistics(*m_request.proxy.settings);
    info.requestInfoFlags =
        MakeRequestInfoFlags(m_request.url.IsHttps(), transport && transport->IsMultiplexed(),
                             m_request.config.supportedTlsVersion, m_request.config.checkCertificateRevocation);
    info.underlyingLibraryErrorCode = m_libraryError;
    info.underlyingLibraryErrorType = m_library;
    info.sslErrorCode = m_sslError;
    m_request.timings.FillHttpErrorInfo(info);
    return info;
}

vek::network::IpEndpoint ReportStage::GetServerEndpoint() const noexcept {
    if (m_request.proxy.settings)
        return {};
    if (m_request.connection)
        return m_request.connection->GetRemoteEndpoint();
    return m_request.transport ? m_request.transport->GetServerEndpoint() : vek::network::IpEndpoint();
}

}  // namespace wirehub::http::engine
