#pragma once

#include <list>

#include "http/engine/http2/ng_error.h"
#include "tasks/deadline.h"
#include "tasks/signal.h"

namespace wirehub::http::engine {

/// How a router reaches the transport of a stream. A throw fails that stream.
class IHttp2StreamCallbacks {
public:
    /// A field of a head or of the trailers.
    virtual void Header2(vek::string_view_t name, vek::string_view_t value) = 0;

    /// The end of a block of fields. False after an interim head.
    virtual bool OnHeadersEnd() = 0;

    virtual void OnStreamClosed(std::uint32_t errorCode) = 0;

    /// Only during ReadResponseHttpBody. The bytes stay valid until the step has ended.
    virtual tasks::Async<> OnDataChunkReceive(vek::bytes_view_t chunk) = 0;

protected:
    ~IHttp2StreamCallbacks() = default;
};

/// One stream, from its submission until its transport is done with it. The session's callbacks write what has happened
/// here, and the request's step reads it when `changed` wakes it.
struct Http2StreamRecord {
    using Block = std::vector<std::uint8_t>;
    using Blocks = std::list<Block>;

    const std::int32_t id;
    IHttp2StreamCallbacks& callbacks;
    tasks::Signal changed;
    bool awaited = false;  ///< A step waits for `changed`, and nothing has been noted to wake it.

    /// The piece of the request's body that is being sent, and how much of it the library has taken.
    std::optional<vek::bytes_view_t> pendingWrite;
    std::size_t transmitted = 0;
    bool isLast = false;
    /// A step waits for the library to take the piece. Nobody waits for the empty end of a request without a body.
    bool pieceAwaited = false;

    /// DATA that the request has not taken yet. It stays charged to the stream's flow-control window, which bounds it;
    /// the connection's window is given back as it arrives here, so that a stream nobody reads holds up no other.
    Blocks received;
    bool ignoreBody = false;
    /// Of a body that nobody reads: how much has come, and whether it went on for so long that the stream was reset.
    std::uint64_t ignoredBytes = 0;
    bool ignoredBodyLeft = false;

    bool headersReceived = false;
    bool endStreamReceived = false;
    bool rstReceived = false;

    /// Closed, reset, or part of a session that has ended: nothing more will be sent on it.
    bool closed = false;

    std::optional<Http2Failure> failure;

    /// Only while the request waits for more of the body: a slow reader is not the server's fault.
    tasks::TimeoutMs slowTransferTimeout;
    tasks::Clock::time_point lastRead;
};

}  // namespace wirehub::http::engine
