/*
 * Builds one record for each error that a check adds and hands them to the host's sink together at
 * the end. The sink is looked up at construction and given up at the report, so the report is made
 * once, after the last Add.
 */
#include "revocation_check/error_report.h"

#include "tls/https_errors.h"
#include "vek/error/guard.h"
#include "vek/trace/trace.h"

namespace wirehub::revocation {

ErrorReport::ErrorReport(vek::IServiceLocator* locator, vek::ITracer* tracer, const CertRevokeCheckContext& context,
                         vek::string_view_t unknownUrl)
    : m_tracer(tracer), m_context(context), m_server(context.Url().empty() ? unknownUrl : context.Url()) {
    if (!context.Url().empty())
        m_sink = vek::TryGetInterface<IHttpsErrorSink>(locator);
    VEK_TRACE_INFO(m_tracer) << (m_sink ? "Using IHttpsErrorSink" : "Dont use IHttpsErrorSink");
}

void ErrorReport::Add(vek::result_t code, const Place& place) noexcept {
    // The guard keeps an exception, such as a failed allocation, from leaving this noexcept
    // method.
    vek::Guard(m_tracer, [&] {
        // The module's own stack names the server by its host alone.
        const bool isUrl = m_server.find("://") != m_server.npos;
        HttpsRevocationError& error = m_errors.revocationErrors.emplace_back(
            tls::MakeRevocationError(code, isUrl ? m_server : "", {}, place.pki, place.pkiEndpoint,
                                     m_context.MakeCertificateInfos(place.ocspStappling), place.certificateIndex));
        if (!isUrl)
            error.host = m_server;
    });
}

void ErrorReport::ReportHttpsErrors() noexcept {
    // Moved out before the early return, so the sink is released even when there is nothing to
    // report.
    const auto sink = std::move(m_sink);
    if (m_errors.empty())
        return;
    vek::Guard(m_tracer, [&] {
        VEK_TRACE_INFO(m_tracer) << " <- HttpsErrorOccurs: " << m_errors
                                 << " : canReport: " << (sink ? "true" : "false");
        if (sink)
            sink->HttpsErrorOccurs(m_errors);
    });
}

}  // namespace wirehub::revocation
