#pragma once

#include "http/engine/http2/nghttp2_api.h"

#include <unordered_map>

#include "http/engine/http2/http2_stream_record.h"
#include "http/engine/http2/request_fields.h"
#include "platform/unique_handle.h"
#include "vek/trace/tracer_ref.h"

namespace wirehub::http::engine {

/// An nghttp2 client session and its streams, in memory: it turns bytes into changes of stream records, and back.
///
/// No request runs inside a call into nghttp2. A stream that has changed is only noted, and goes on when the owner
/// calls WakeStreams. Used on the scheduler's thread.
class Http2Multiplexer {
public:
    using Stream = Http2StreamRecord;
    using Streams = std::unordered_map<std::int32_t, Stream>;

    /// Queues the SETTINGS. The tracer is borrowed.
    explicit Http2Multiplexer(vek::TracerRef tracer);
    Http2Multiplexer(const Http2Multiplexer&) = delete;
    Http2Multiplexer& operator=(const Http2Multiplexer&) = delete;

    /// The record stays in its place until RemoveStream.
    Stream& SubmitRequest(const RequestFields& fields, IHttp2StreamCallbacks& callbacks);
    /// The stream wakes once the library has taken the piece.
    void OfferBodyPiece(Stream& stream, vek::bytes_view_t piece, bool isLast);

    /// An empty DATA frame ends a request without a body, and wakes nobody when it leaves.
    void EndRequestWithoutBody(Stream& stream);

    /// Takes the first block that the stream has received, and lets the server send as much more.
    Stream::Blocks TakeReceived(Stream& stream) noexcept;

    /// Keeps the room of blocks that have been handed on, for those that arrive next.
    void Recycle(Stream::Blocks&& blocks) noexcept;
    /// Drops the body, what has come and what comes. Past a bound, nobody waits for more of it: the stream is reset,
    /// and the connection goes on with the others.
    void IgnoreBody(Stream& stream) noexcept;

    /// The stream's answer has filled its window, and the server has no room for more of the request: neither side
    /// can go on until the answer is read.
    bool IsAnswerHeldBack(const Stream& stream) const noexcept;

    /// After a whole answer: ends the request's side of the stream without an error, if it is still open.
    void EndUpload(Stream& stream) noexcept;

    /// Resets the stream and fails it with `why`.
    void CancelStream(Stream& stream, vek::result_t why);
    void RemoveStream(Stream& stream) noexcept;

    /// Fails every stream whose response is not complete. Those that a GOAWAY has shown to be unread fail as refused.
    void FailStreams(const Http2Failure& failure);

    /// The server has sent a GOAWAY: it takes no new stream, and may finish those that it has read.
    bool IsDraining() const noexcept { return m_lastStreamRead.has_value(); }

    /// `failure` for a stream that a GOAWAY has left unread.
    Http2Failure Refusal(Http2Failure failure) const noexcept;

    Streams& AllStreams() noexcept { return m_streams; }
    void WakeStreams();

    bool WantsRead() const noexcept { return nghttp2_session_want_read(m_session.get()); }
    bool WantsWrite() const noexcept { return nghttp2_session_want_write(m_session.get()); }

    /// Both throw when the session cannot go on.
    void FeedParser(vek::bytes_view_t input);
    void TakeOutput(std::vector<std::uint8_t>& output);

private:
    template <auto Member>
    struct Trampoline;

    void CreateSession();
    void SubmitSettings();
    void RequireSuccess(int result, vek::string_view_t text) const;

    Stream* FindStream(std::int32_t id) noexcept;
    void SubmitRstStream(std::int32_t id, std::uint32_t errorCode) noexcept;
    void CountIgnored(Stream& stream, std::size_t bytes) noexcept;
    void ResetIfOpen(Stream& stream, std::uint32_t errorCode = NGHTTP2_STREAM_CLOSED) noexcept;
    void SetStreamException(Stream& stream, const Http2Failure& failure);
    void NoteChange(Stream& stream);
    void TraceWindows() const;
    void Consume(const Stream& stream, std::size_t count) noexcept;
    Stream::Blocks TakeSpareBlock();

    ssize_t OnDataSourceReadCallback(std::int32_t id, std::uint8_t* buffer, std::size_t length, std::uint32_t* flags,
                                     nghttp2_data_source*);
    int OnDataChunkReceive(std::uint8_t flags, std::int32_t id, const std::uint8_t* data, std::size_t length);
    int OnFrameReceived(const nghttp2_frame* frame);
    int OnGoAway(const nghttp2_goaway& goaway);
    void OnStreamFrame(Stream& stream, const nghttp2_frame& frame);
    int OnFrameSend(const nghttp2_frame* frame);
    int OnFrameNotSend(const nghttp2_frame* frame, int error);
    int OnStreamClosed(std::int32_t id, std::uint32_t errorCode);
    int OnHeader(const nghttp2_frame* frame, const std::uint8_t* name, std::size_t nameLength,
                 const std::uint8_t* value, std::size_t valueLength, std::uint8_t flags);
    int OnInvalidHeader(const nghttp2_frame* frame, const std::uint8_t* name, std::size_t nameLength,
                        const std::uint8_t* value, std::size_t valueLength, std::uint8_t flags);
    int RefuseHeaders(Stream& stream, const Http2Failure& failure);
    int OnErrorCallback(int error, const char* message, std::size_t length);

    const vek::TracerRef m_tracer;
    Streams m_streams;

    /// The fields of the last head submitted, whose room the next one takes over.
    std::vector<nghttp2_nv> m_fieldList;

    /// Emptied blocks, and the room they hold.
    Stream::Blocks m_spareBlocks;
    std::size_t m_spareBytes = 0;
    std::vector<tasks::Signal> m_changed;

    /// What a callback has found to be the end of the session.
    std::optional<Http2Failure> m_fatal;

    /// The last stream that the server has read, once it has sent GOAWAY.
    std::optional<std::int32_t> m_lastStreamRead;

    platform::UniqueHandle<nghttp2_session, nghttp2_session_del> m_session;
};

}  // namespace wirehub::http::engine
