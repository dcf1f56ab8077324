#include "http/common/request_timings.h"

#include "vek/trace/trace.h"

namespace wirehub::http {
namespace {

constexpr const char* kStageNames[] = {"DnsResolve", "ProxyConnect", "ServerConnect", "RevocationCheck",
                                       "RequestTransfer"};

}  // namespace

void HttpRequestTimings::StartMeasurement(Stage stage) noexcept {
    VEK_TRACE_DEBUG(m_tracer) << "HttpRequestTimings OnStart" << kStageNames[stage];
    m_stages[stage].running.emplace();
}

void HttpRequestTimings::StopMeasurement(Stage stage) noexcept {
    auto& [running, total] = m_stages[stage];
    if (!running) {
        VEK_TRACE_ERROR(m_tracer) << "HttpRequestTimings OnStop" << kStageNames[stage] << " : no current measurement";
        return;
    }
    const auto elapsed = static_cast<std::uint32_t>(running->ElapsedMilliseconds());
    total = total.value_or(0) + elapsed;
    running.reset();
    VEK_TRACE_DEBUG(m_tracer) << "HttpRequestTimings OnStop" << kStageNames[stage] << ' ' << elapsed << " ms";
}

std::uint32_t HttpRequestTimings::ElapsedMilliseconds() const noexcept {
    return static_cast<std::uint32_t>(m_request.ElapsedMilliseconds());
}

void HttpRequestTimings::FillHttpErrorInfo(HttpErrorInfo& info) const noexcept {
    info.requestDurationMs = ElapsedMilliseconds();
    info.dnsResolveDuration = m_stages[kDnsResolve].total;
    info.proxyConnectDuration = m_stages[kProxyConnect].total;
    info.serverConnectDuration = m_stages[kServerConnect].total;
    info.certificateRevocationCheckDuration = m_stages[kRevocationCheck].total;
    info.httpRequestDuration = m_stages[kRequestTransfer].total;
}

}  // namespace wirehub::http
