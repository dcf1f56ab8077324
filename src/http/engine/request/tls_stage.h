#pragma once

#include "http/engine/request/request_context.h"

namespace wirehub::http::engine {

/// Turns the request's connection, direct or a tunnel, into TLS with a server that has passed every check.
class TlsStage {
public:
    explicit TlsStage(RequestContext& request) noexcept : m_request(request), m_tracer(request.tracerRef) {}

    /// Whom the connection must be for; nothing for plain http.
    std::optional<TlsTarget> Target() const;

    /// Handshake, client certificate and revocation check. Nothing to do for http or a connection that is TLS already.
    tasks::Async<> Secure(bool offerHttp2 = false);

    /// When the request gives its connection up.
    void Reset() noexcept;

    /// What was found wrong with the servers of a request that has ended with `result`.
    const HttpsErrors& CollectErrors(vek::result_t result);

private:
    void UpgradeConnectionToSsl(bool offerHttp2);
    tasks::Async<> AsyncHandshake();

    /// False when the server has asked for a client certificate that the host is yet to give.
    tasks::Async<bool> TryHandshake();

    void AddVlxVerdicts();
    tasks::Async<> CheckCertificateRevocation();
    vek::result_t ResultForCaller(vek::result_t found) const noexcept;

    RequestContext& m_request;
    const vek::TracerRef m_tracer;
    HttpsErrors m_errors;

    /// Made by the first handshake; a request on idle connections needs none.
    std::unique_ptr<tls::SslVerificationContext> m_verification;
};

}  // namespace wirehub::http::engine
