#pragma once

#include "http/engine/request/tls_stage.h"

namespace wirehub::http::engine {

/// Learns why a request failed, and tells the host's error sink and statistics sender how it ended.
class ReportStage {
public:
    ReportStage(RequestContext& request, TlsStage& tls) noexcept
        : m_request(request), m_tracer(request.tracerRef), m_tls(tls) {}

    /// Inside a catch block: traces the exception, keeps the error of the library that failed, and gives the result.
    vek::result_t RecordFailure() noexcept;

    /// Whether the recorded failure is a server's refusal of the handshake that only came to light after it.
    bool WasHandshakeRefused() const noexcept { return m_handshakeRefused; }

    /// While the request still has its connection and its transport.
    void Report(vek::result_t result);

private:
    HttpErrorInfo FillHttpErrorInfo(vek::result_t result) const;
    vek::network::IpEndpoint GetServerEndpoint() const noexcept;
    void ReportHttpsErrors(vek::result_t result);
    void SendStatistics(vek::result_t result) const;

    RequestContext& m_request;
    const vek::TracerRef m_tracer;
    TlsStage& m_tls;
    UnderlyingLibrary m_library = UnderlyingLibrary::kNone;
    std::uint32_t m_libraryError = 0;
    std::uint32_t m_sslError = 0;
    bool m_handshakeRefused = false;
};

}  // namespace wirehub::http::engine
