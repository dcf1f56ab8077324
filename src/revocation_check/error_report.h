#pragma once

#include <vek/service_locator.h>
#include <vek/tracer.h>

#include "revocation_check/check_context.h"

namespace wirehub::revocation {

/// Collects what went wrong in one check, for the host's IHttpsErrorSink. A record that cannot be made or sent is
/// traced, and changes no verdict.
class ErrorReport {
public:
    /// Where an error was met.
    struct Place {
        std::size_t certificateIndex;
        bool ocspStappling;
        vek::string_view_t pki;
        vek::network::IpEndpoint pkiEndpoint;
    };

    /// Only a check that has a URL reports to the sink; the others name their server `unknownUrl`, in traces.
    ErrorReport(vek::IServiceLocator* locator, vek::ITracer* tracer, const CertRevokeCheckContext& context,
                vek::string_view_t unknownUrl = {});

    void Add(vek::result_t code, const Place& place) noexcept;

    /// Lets go of the sink.
    void ReportHttpsErrors() noexcept;

private:
    vek::ITracer* const m_tracer;
    const CertRevokeCheckContext& m_context;
    const vek::string_view_t m_server;
    vek::objptr_t<IHttpsErrorSink> m_sink;
    HttpsErrors m_errors;
};

}  // namespace wirehub::revocation
