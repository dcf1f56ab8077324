#pragma once

#include <vek/cancellation.h>
#include <vek/ip_address.h>

#include "http/common/request_url.h"
#include "http/engine/request_parameters.h"
#include "http/engine/transport/spare_blocks.h"
#include "tasks/async.h"
#include "tasks/streams/producer_consumer_buffer.h"
#include "vek/trace/tracer_ref.h"

namespace wirehub::http::engine {

/// One exchange on the wire, whatever the protocol. A request calls it on its scheduler's thread, one step at a time:
/// the head, the pieces of the body, the response's head (again after an interim one), the response's body, the stop.
struct IHttpTransport : vek::Interface<0xfc23f2e1> {
    /// Frees the connection or the stream of a response that nobody wants.
    virtual tasks::Async<> ReadAndIgnoreResponseBody() = 0;

    virtual tasks::Async<> ReadReaponseHttpHeaders() = 0;

    /// Moves the whole body, decoded, into the sink.
    virtual tasks::Async<> ReadResponseHttpBody() = 0;

    virtual tasks::Async<> WriteRequestHttpHeaders() = 0;
    virtual tasks::Async<> WriteHttpRequestBody(vek::bytes_view_t piece, bool isLast) = 0;

    /// Ends the use of the connection or the stream. No step is pending.
    virtual void StopTransport() noexcept = 0;

    /// 0 until a head has been read.
    virtual std::uint16_t GetStatusCode() const noexcept = 0;
    /// The head's headers; empty once a transport that gives its own away has been asked for TakeResponseHeaders.
    virtual const HttpHeaders& GetResponseHeaders() const noexcept = 0;

    /// The headers for the response that the caller is given. No step reads them from the transport afterwards, so a
    /// transport may give its own away in place of a copy: a step that needs one of them later keeps its own copy
    /// while the head is read.
    virtual HttpHeaders TakeResponseHeaders() { return GetResponseHeaders(); }

    /// Whether the request declares a body of more than 0 bytes.
    virtual bool HasRequestBody() const noexcept = 0;
    virtual bool IsMultiplexed() const noexcept = 0;
    virtual vek::network::IpEndpoint GetServerEndpoint() const noexcept = 0;
    virtual bool ExpectsContinue() const noexcept = 0;

    /// Whether the exchange has left a connection of the request's own fit for another: both messages are complete,
    /// nothing follows them, and the peer keeps the connection open.
    virtual bool CanReuseConnection() const noexcept = 0;

    /// Whether bytes have come that no step has read: behind the head of an answer that opened a tunnel, they are the
    /// tunnel's. A stream of a multiplexed connection has none of its own.
    virtual bool HoldsUnreadInput() const noexcept { return false; }
};

/// What a request lends to its transport, for the transport's whole life.
struct TransportContext {
    static constexpr std::uint32_t kDefaultReceiveChunk = 16384;

    vek::TracerRef tracer;
    tasks::Scheduler& scheduler;

    /// The request's own source. The transport listens to it, and cancels it when the request time-out runs out.
    const vek::CancellationSource& cancellation;

    const RequestUrl& url;
    const HttpRequestParameters& parameters;
    streams::producer_consumer_buffer& sink;
    HttpProgressReporter& progress;

    /// Where receive storage comes from and goes back to.
    SpareBlocks& receiveBlocks;
    std::uint32_t receiveChunk = kDefaultReceiveChunk;
    bool traceContent = false;
};

}  // namespace wirehub::http::engine
