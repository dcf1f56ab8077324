#pragma once

#include "http/engine/http2/http2_router.h"
#include "http/engine/transport/body_sink.h"

namespace wirehub::http::engine {

/// One exchange on a stream of a connected router. It does no I/O of its own.
class Http2Session2 final : public vek::Implements<IHttpTransport>, private IHttp2StreamCallbacks {
public:
    Http2Session2(const TransportContext& context, std::shared_ptr<Http2Router> router);
    ~Http2Session2() override;

    tasks::Async<> ReadAndIgnoreResponseBody() override;
    tasks::Async<> ReadReaponseHttpHeaders() override;
    tasks::Async<> ReadResponseHttpBody() override;
    tasks::Async<> WriteRequestHttpHeaders() override;
    tasks::Async<> WriteHttpRequestBody(vek::bytes_view_t piece, bool isLast) override;
    void StopTransport() noexcept override;
    std::uint16_t GetStatusCode() const noexcept override { return m_headDone ? m_status : 0; }
    const HttpHeaders& GetResponseHeaders() const noexcept override { return m_headers; }
    bool HasRequestBody() const noexcept override { return m_requestLength != 0; }
    bool IsMultiplexed() const noexcept override { return true; }
    vek::network::IpEndpoint GetServerEndpoint() const noexcept override;
    bool ExpectsContinue() const noexcept override { return false; }
    bool CanReuseConnection() const noexcept override { return false; }

private:
    void SumbitRequest();
    void EndStream() noexcept;

    void Header2(vek::string_view_t name, vek::string_view_t value) override;
    bool OnHeadersEnd() override;
    void OnStreamClosed(std::uint32_t errorCode) override;
    tasks::Async<> OnDataChunkReceive(vek::bytes_view_t chunk) override;

    const TransportContext m_context;
    const vek::objptr_t<vek::ITracer> m_prefixedTracer;
    /// The same tracer: a stream traces dozens of records at levels that are mostly off.
    const vek::TracerRef m_tracer;
    const vek::CancellationToken m_token;
    const std::shared_ptr<Http2Router> m_router;

    /// The router's; null before the submission and after the stop.
    Http2StreamRecord* m_stream = nullptr;

    std::uint64_t m_requestLength = 0;
    std::uint16_t m_status = 0;
    HttpHeaders m_headers;
    std::size_t m_headSize = 0;
    bool m_headDone = false;

    /// Made for the first chunk of the body.
    std::optional<BodySink> m_sink;
};

}  // namespace wirehub::http::engine
