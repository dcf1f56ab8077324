#pragma once

#include "http/engine/http1/request_head.h"
#include "http/engine/request/request_context.h"

namespace wirehub::http::engine {

/// Sends a request and reads up to the head of its final response, which the request's transport then holds.
class ExchangeStage {
public:
    explicit ExchangeStage(RequestContext& request) noexcept : m_request(request), m_tracer(request.tracerRef) {}

    /// Over the request's router when it has one, else over HTTP/1.1 on its connection.
    /// `parameters` must stay until the transport is stopped.
    tasks::Async<> PerformRequest(const HttpRequestParameters& parameters, RequestForm form);

    /// Over a transport that was made for `parameters`; it becomes the request's.
    tasks::Async<> SendRequestAndReadHeaders(vek::objptr_t<IHttpTransport> transport,
                                             const HttpRequestParameters& parameters);

private:
    /// Each piece of the body has the whole of `limit` to itself: a large body that keeps moving is never cut short.
    /// It stops when the peer will take no more; see ReadResponseHead.
    tasks::Async<> WriteRequestBody(const HttpRequestParameters& parameters, tasks::ScopedTimeout& limit);

    /// False when the peer has cut the connection, which keeps the failure.
    tasks::Async<bool> WriteBodyPiece(IHttpTransport& transport, vek::bytes_view_t piece, bool isLast);

    /// A server may answer before it has read the whole body, and then close the connection. Its answer, when one
    /// has arrived, is the outcome; else the failed write is.
    tasks::Async<> ReadResponseHead(IHttpTransport& transport);

    /// Reads the first head after a head that expects a 100 Continue, and sends the body meanwhile when none comes
    /// soon. True when the body still waits.
    tasks::Async<bool> ReadHeadOrSendBody(vek::objptr_t<IHttpTransport> transport,
                                          const HttpRequestParameters& parameters, tasks::ScopedTimeout& limit);

    /// Keeps the transport for as long as the read runs.
    static tasks::Async<> ReadHeadOf(vek::objptr_t<IHttpTransport> transport);

    std::size_t ChoosePieceSize(std::uint64_t bodySize) const noexcept;

    RequestContext& m_request;
    const vek::TracerRef m_tracer;

    /// Why the body of the current exchange was cut short.
    std::exception_ptr m_unsentBody;
};

}  // namespace wirehub::http::engine
