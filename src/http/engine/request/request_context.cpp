#include "http/engine/request/request_context.h"

#include "http/common/headers.h"
#include "http/common/statistics.h"
#include "vek/error/check.h"
#include "vek/network/mask_url.h"
#include "vek/system/version.h"

namespace wirehub::http::engine {
namespace {

constexpr std::size_t kResponseBlockSize = 512;

vek::string_view_t StateToText(ConnectionState state) noexcept {
    constexpr vek::string_view_t kNames[] = {"Connecting", "Redirecting", "TlsHandshakeDone", "Connected"};
    const auto index = static_cast<std::size_t>(state);
    return index < std::size(kNames) ? kNames[index] : "Unknown";
}

}  // namespace

RequestContext::RequestContext(std::shared_ptr<const ClientServices> services,
                               vek::objptr_t<vek::ITracer> requestTracer, HttpRequestParameters requestParameters,
                               const vek::CancellationToken& callerToken)
    : client(std::move(services)),
      config(client->config),
      scheduler(*client->resources->scheduler),
      tracer(std::move(requestTracer)),
      tracerRef(tracer.get()),
      cancellation(callerToken),
      token(cancellation.GetToken()),
      parameters(std::move(requestParameters)),
      url(parameters.url, parameters.m_endpoint),
      responseBuffer(std::make_shared<streams::producer_consumer_buffer>(scheduler.GetScheduler(), kResponseBlockSize)),
      progress(tracerRef, parameters.httpProgressInfo),
      timings(tracerRef),
      connectTimer(scheduler, cancellation, tracerRef, parameters.connectTimeout) {
    if (!FindHeader(parameters.headers, header::kUserAgent)) {
        AddHeader(parameters.headers, header::kUserAgent,
                  vek::string_t("QvHttpClientPpl/").append(vek::system::GetModuleVersionText()));
    }
    VEK_TRACE_INFO(tracer) << "HttpRequestImpl Parameters: " << parameters;
    VEK_TRACE_INFO(tracer) << "HttpRequestImpl     Config: " << config;
    RequireValidHeaders(parameters.headers);
    RequireSingleLine(parameters.sni);
    VEK_REQUIRE(url.BracketText().empty(), vek::kInvalidArgument, "The URL has a suffix in brackets");
    if (parameters.m_endpoint)
        NameThePinnedServer();
}

void RequestContext::NameThePinnedServer() {
    VEK_TRACE_INFO(tracer) << "url was rebuild to '" << vek::network::MaskUrl(url.Text()) << "'";
    if (parameters.sni.empty()) {
        parameters.sni = url.HostForHeaders();
        sniIsDerived = true;
        VEK_TRACE_INFO(tracer) << "sni was set to '" << parameters.sni << "'";
    }
    if (!FindHeader(parameters.headers, header::kHost))
        AddHeader(parameters.headers, header::kHost,
                  vek::trace::ToText(WithoutZone(url.HostForHeaders()), ':', url.Port()));
}

TransportContext RequestContext::MakeTransportContext(const HttpRequestParameters& sent) {
    const std::uint32_t receiveChunk = config.internalReceiveBufferSize.value_or(0);
    return {.tracer = tracerRef,
            .scheduler = scheduler,
            .cancellation = cancellation,
            .url = url,
            .parameters = sent,
            .sink = *responseBuffer,
            .progress = progress,
            .receiveBlocks = client->resources->receiveBlocks,
            .receiveChunk = receiveChunk != 0 ? receiveChunk : TransportContext::kDefaultReceiveChunk,
            .traceContent = client->canTraceProtectedMessage};
}

void RequestContext::StopTransport() noexcept {
    if (const vek::objptr_t<IHttpTransport> stopped = std::move(transport))
        stopped->StopTransport();
}

void RequestContext::SettleConnection() noexcept {
    if (connection)
        connection->SetKeepAlive(transport->CanReuseConnection());
}

tasks::Async<> RequestContext::DiscardResponseBody() {
    co_await transport->ReadAndIgnoreResponseBody();
    StopTransferMeasurement();
    SettleConnection();
}

void RequestContext::StopTransferMeasurement() noexcept {
    if (timings.IsRunning(HttpRequestTimings::kRequestTransfer))
        timings.StopMeasurement(HttpRequestTimings::kRequestTransfer);
}

void RequestContext::ThrowIfCancelled() const {
    VEK_REQUIRE(!token.IsCancellationRequested(), vek::kOperationCancelled);
}

void RequestContext::ReportConnectionInfo(ConnectionState state, const vek::network::IpEndpoint& remote,
                                          const vek::network::IpEndpoint& local) const {
    if (!config.connectionObserver)
        return;
    ConnectionInfo2 info{{url.HostForHeaders(), remote}, local};
    if (proxy)
        info.proxy = {proxy.host, proxy.port};
    VEK_TRACE_INFO(tracer) << "Report connection info " << StateToText(state) << ": " << info;
    config.connectionObserver(state, info);
}

}  // namespace wirehub::http::engine
