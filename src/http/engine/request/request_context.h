#pragma once

#include "http/common/request_timings.h"
#include "http/engine/client_services.h"
#include "http/engine/request/connect_timer.h"
#include "http/engine/transport/http_transport.h"

namespace wirehub::http::engine {

/// The proxy through which a request goes at present.
struct CurrentProxy {
    const ProxySettings* settings = nullptr;  ///< Null without a proxy list.
    vek::string_t host;                       ///< Empty for a direct connection.
    std::uint16_t port = 0;                   ///< The address's own, if it has one, else the settings'.

    explicit operator bool() const noexcept { return !host.empty(); }
};

/// What the stages of one request have in common; what only one of them needs is that stage's own.
/// Made on the caller's thread and from then on used on the scheduler's, apart from `cancellation`.
struct RequestContext {
    /// Throws for a URL or a header that cannot be sent.
    RequestContext(std::shared_ptr<const ClientServices> services, vek::objptr_t<vek::ITracer> requestTracer,
                   HttpRequestParameters requestParameters, const vek::CancellationToken& callerToken);

    /// Lends the request's state to a transport that is to send `sent`.
    TransportContext MakeTransportContext(const HttpRequestParameters& sent);

    void StopTransport() noexcept;

    /// Once an exchange has ended well: records on the connection whether it may carry another.
    void SettleConnection() noexcept;

    /// Ends an exchange whose response is not the caller's.
    tasks::Async<> DiscardResponseBody();

    void StopTransferMeasurement() noexcept;
    void ThrowIfCancelled() const;

    void ReportConnectionInfo(ConnectionState state, const vek::network::IpEndpoint& remote,
                              const vek::network::IpEndpoint& local = {}) const;

    const std::shared_ptr<const ClientServices> client;
    const ConfigEx& config;
    tasks::Scheduler& scheduler;
    const vek::objptr_t<vek::ITracer> tracer;
    /// The same tracer, for the stages, which trace dozens of records a request at levels that are mostly off.
    const vek::TracerRef tracerRef;

    /// Cancelled by the caller, by the client's end, or by a time-out.
    const vek::CancellationSource cancellation;
    const vek::CancellationToken token;

    // A transport borrows these two; they change only while there is none.
    HttpRequestParameters parameters;
    RequestUrl url;

    const std::shared_ptr<streams::producer_consumer_buffer> responseBuffer;
    HttpProgressReporter progress;
    HttpRequestTimings timings;
    ConnectTimer connectTimer;
    CurrentProxy proxy;
    vek::objptr_t<TcpSocket> connection;
    std::shared_ptr<Http2Router> router;  ///< In place of a connection, on a pass that goes over HTTP/2.
    vek::objptr_t<IHttpTransport> transport;

    /// Whether the engine, not the caller, has set the parameters' SNI.
    bool sniIsDerived = false;

private:
    void NameThePinnedServer();
};

}  // namespace wirehub::http::engine
