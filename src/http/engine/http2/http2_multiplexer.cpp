/*
 * Runs the client side of one HTTP/2 connection on an nghttp2 session, without doing any I/O.
 * Received bytes enter through FeedParser and bytes to send leave through TakeOutput; during both,
 * the library calls back into the On... members, which update the stream records. Callbacks do not
 * wake anyone: they note the change, and WakeStreams signals the waiters later, outside the
 * library. A failure of one stream is kept in its record, while one of the whole connection is
 * kept in m_fatal and thrown once the library has returned.
 */
#include "http/engine/http2/http2_multiplexer.h"

#include "crypto/trace.h"
#include "http/common/redirect_rules.h"
#include "http/engine/http2/session_memory.h"
#include "vek/error/check.h"
#include "vek/error/guard.h"
#include "vek/trace/trace.h"

namespace wirehub::http::engine {
namespace {

// Coming from a client, this setting bounds the streams that the server opens, which are pushes.
// It does not limit the requests.
constexpr std::uint32_t kMaxConcurrentStreams = 500;
// Used for each stream and for the connection. On a stream it is also the most that can lie
// unread, 33554432 bytes, before the server has to stop.
constexpr std::int32_t kWindowSize = 32 * 1024 * 1024;
constexpr std::int32_t kConnectionId = 0;

/// Smaller frames share a block, so that a server cannot make each byte cost an allocation.
constexpr std::size_t kBlockSize = 16384;

/// The room of emptied blocks kept for the next ones: those of every stream of a busy connection of small answers, and
/// little beside the windows of its streams.
constexpr std::size_t kMostSpareBytes = 256 * 1024;

// The index is the frame type's code, so the empty entry at 11 keeps ORIGIN at 12. Codes from 13
// on get an empty name as well.
vek::string_view_t FrameTypeName(std::uint8_t type) noexcept {
    constexpr vek::string_view_t kNames[] = {"DATA",         "HEADERS", "PRIORITY", "RST_STREAM",    "SETTINGS",
                                             "PUSH_PROMISE", "PING",    "GOAWAY",   "WINDOW_UPDATE", "CONTINUATION",
                                             "ALTSVC",       "",        "ORIGIN"};
    return type < std::size(kNames) ? kNames[type] : "";
}

bool HasFlag(const nghttp2_frame& frame, nghttp2_flag flag) noexcept {
    return frame.hd.flags & flag;
}

/// nghttp2 only reads through the pointer.
std::uint8_t* ForLibrary(vek::string_view_t text) noexcept {
    return const_cast<std::uint8_t*>(vek::AsBytes(text).data());
}

/// The library's allocations are the host's, and their failure is a failure of memory, not of the protocol.
void ThrowIfOutOfMemory(ssize_t result) {
    // The library may report a failed allocation under another error, so any negative result
    // counts as out of memory if an allocation failed. A call that succeeded in spite of one is
    // let pass.
    const bool allocationFailed = TakeAllocationFailure();
    if (result == NGHTTP2_ERR_NOMEM || (result < 0 && allocationFailed))
        throw std::bad_alloc();
}

}  // namespace

/// A member function as a callback of nghttp2, through whose frames no exception may pass.
template <class Result, class... Arguments, Result (Http2Multiplexer::*Member)(Arguments...)>
struct Http2Multiplexer::Trampoline<Member> {
    // The user data is the `this` that CreateSession handed over. An exception is stored in
    // m_fatal and the library is told to stop; FeedParser and TakeOutput throw it again on their
    // side. The member's parameters have to match the library's callback type, session and user
    // data aside.
    static Result Call(nghttp2_session*, Arguments... arguments, void* userData) noexcept {
        auto& self = *static_cast<Http2Multiplexer*>(userData);
        try {
            return (self.*Member)(arguments...);
        } catch (...) {
            self.m_fatal = Http2Failure(vek::ManageException(self.m_tracer), 0, {}, ThrowSite());
            return NGHTTP2_ERR_CALLBACK_FAILURE;
        }
    }
};

// The settings are queued before any request can be, since SETTINGS has to be the first frame that
// a client sends. Nothing leaves until TakeOutput is called.
Http2Multiplexer::Http2Multiplexer(vek::TracerRef tracer) : m_tracer(tracer) {
    CreateSession();
    SubmitSettings();
}

void Http2Multiplexer::CreateSession() {
    using Self = Http2Multiplexer;

    nghttp2_session_callbacks* table = nullptr;
    RequireSuccess(nghttp2_session_callbacks_new(&table), "Could not nghttp2_session_callbacks_new: ");
    // The session copies the callbacks and the options, so both are freed on return, and also when
    // a later step throws.
    const platform::UniqueHandle<nghttp2_session_callbacks, nghttp2_session_callbacks_del> tableOwner(table);
    nghttp2_session_callbacks_set_on_frame_recv_callback(table, Trampoline<&Self::OnFrameReceived>::Call);
    nghttp2_session_callbacks_set_on_data_chunk_recv_callback(table, Trampoline<&Self::OnDataChunkReceive>::Call);
    nghttp2_session_callbacks_set_on_frame_send_callback(table, Trampoline<&Self::OnFrameSend>::Call);
    nghttp2_session_callbacks_set_on_frame_not_send_callback(table, Trampoline<&Self::OnFrameNotSend>::Call);
    nghttp2_session_callbacks_set_on_stream_close_callback(table, Trampoline<&Self::OnStreamClosed>::Call);
    nghttp2_session_callbacks_set_on_header_callback(table, Trampoline<&Self::OnHeader>::Call);
    nghttp2_session_callbacks_set_on_invalid_header_callback(table, Trampoline<&Self::OnInvalidHeader>::Call);
    nghttp2_session_callbacks_set_error_callback2(table, Trampoline<&Self::OnErrorCallback>::Call);

    nghttp2_option* options = nullptr;
    RequireSuccess(nghttp2_option_new(&options), "Could not nghttp2_option_new: ");
    const platform::UniqueHandle<nghttp2_option, nghttp2_option_del> optionsOwner(options);
    // The library now reopens a window only for bytes reported as consumed. Each path that
    // receives data has to report them, or the window shrinks to nothing and the server stops
    // sending.
    nghttp2_option_set_no_auto_window_update(options, true);

    nghttp2_session* session = nullptr;
    // The session keeps this pointer for its callbacks, so the object must stay at its address as
    // long as the session lives.
    RequireSuccess(nghttp2_session_client_new3(&session, table, this, options, SessionMemory()),
                   "Could not nghttp2_session_client_new: ");
    m_session.reset(session);
}

void Http2Multiplexer::SubmitSettings() {
    VEK_TRACE_INFO(m_tracer) << "SubmitSettings";
    constexpr nghttp2_settings_entry kSettings[] = {{NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, kMaxConcurrentStreams},
                                                    {NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, kWindowSize}};
    RequireSuccess(nghttp2_submit_settings(m_session.get(), NGHTTP2_FLAG_NONE, kSettings, std::size(kSettings)),
                   "Could not submit SETTINGS: ");
    // The setting is for streams only; the connection would stay at 64 KiB a round trip.
    RequireSuccess(
        nghttp2_session_set_local_window_size(m_session.get(), NGHTTP2_FLAG_NONE, kConnectionId, kWindowSize),
        "Could not open the connection window: ");
}

// Lack of memory leaves as std::bad_alloc and any other error as kUnspecifiedError; the trace
// keeps the library's own code.
void Http2Multiplexer::RequireSuccess(int result, vek::string_view_t text) const {
    if (result == 0)
        return;
    VEK_TRACE_ERROR(m_tracer) << text << result << ' ' << nghttp2_strerror(result);
    ThrowIfOutOfMemory(result);
    VEK_THROW(vek::kUnspecifiedError);
}

Http2StreamRecord& Http2Multiplexer::SubmitRequest(const RequestFields& fields, IHttp2StreamCallbacks& callbacks) {
    // The library copies the texts: a request may end while its head still waits for its turn.
    m_fieldList.clear();
    for (const auto& [name, value] : fields.List())
        m_fieldList.push_back({ForLibrary(name), ForLibrary(value), name.size(), value.size(), NGHTTP2_NV_FLAG_NONE});

    // A provider is given even for a request without a body. The head therefore goes out without
    // END_STREAM, and the read callback defers until OfferBodyPiece or EndRequestWithoutBody
    // supplies something.
    const nghttp2_data_provider provider{{}, Trampoline<&Http2Multiplexer::OnDataSourceReadCallback>::Call};
    const std::int32_t id =
        nghttp2_submit_request(m_session.get(), nullptr, m_fieldList.data(), m_fieldList.size(), &provider, nullptr);
    ThrowIfOutOfMemory(id);
    // A negative id is an error code of the library, for instance when the connection has used up
    // its stream ids.
    VEK_CHECK(id > 0, "nghttp2_submit_request: ", nghttp2_strerror(id));
    VEK_TRACE_INFO(m_tracer) << "New http2 stream [" << id << "] callbacks " << &callbacks;
    // Adding the record after the submission is early enough: the callbacks for this id come from
    // later calls that send or receive.
    return m_streams.try_emplace(id, id, callbacks).first->second;
}

// The piece is borrowed: its bytes must stay valid until OnDataSourceReadCallback has copied the
// last of them and reset pendingWrite. An empty piece still counts as offered, and if it is the
// last one it ends the body.
void Http2Multiplexer::OfferBodyPiece(Stream& stream, vek::bytes_view_t piece, bool isLast) {
    stream.pendingWrite = piece;
    stream.transmitted = 0;
    stream.isLast = isLast;
    stream.pieceAwaited = true;
    // Any other refusal means that the stream was not deferred.
    if (nghttp2_session_resume_data(m_session.get(), stream.id) == NGHTTP2_ERR_NOMEM)
        throw std::bad_alloc();
}

// The empty last piece goes out as a DATA frame of length 0 that carries END_STREAM.
void Http2Multiplexer::EndRequestWithoutBody(Stream& stream) {
    OfferBodyPiece(stream, {}, true);
    // The step that waits meanwhile waits for the response, which a wake would only make look again.
    stream.pieceAwaited = false;
}

// This reopens the stream's window only. The connection's share was given back when the bytes
// arrived.
void Http2Multiplexer::Consume(const Stream& stream, std::size_t count) noexcept {
    nghttp2_session_consume_stream(m_session.get(), stream.id, count);
}

// Expects at least one received block. The list node is moved, not copied, and its bytes go back
// to the stream's window as soon as they are handed out, so a reader that takes nothing slows down
// its own server stream.
Http2StreamRecord::Blocks Http2Multiplexer::TakeReceived(Stream& stream) noexcept {
    Stream::Blocks taken;
    taken.splice(taken.end(), stream.received, stream.received.begin());
    Consume(stream, taken.front().size());
    return taken;
}

// Blocks are counted by capacity, which clear() keeps. With capacities of 16384, the sixteenth
// block brings the sum to exactly 262144 and is kept; a seventeenth stays in the caller's list, to
// be freed with it.
void Http2Multiplexer::Recycle(Stream::Blocks&& blocks) noexcept {
    while (!blocks.empty() && m_spareBytes + blocks.front().capacity() <= kMostSpareBytes) {
        blocks.front().clear();
        m_spareBytes += blocks.front().capacity();
        m_spareBlocks.splice(m_spareBlocks.begin(), blocks, blocks.begin());
    }
}

// The result holds exactly one empty block. The capacity subtracted here is the one that Recycle
// added, as a block does not change while it is spare.
Http2StreamRecord::Blocks Http2Multiplexer::TakeSpareBlock() {
    if (m_spareBlocks.empty())
        return Stream::Blocks(1);
    Stream::Blocks block;
    m_spareBytes -= m_spareBlocks.front().capacity();
    block.splice(block.end(), m_spareBlocks, m_spareBlocks.begin());
    return block;
}

// Sets the flag first, so that data arriving later is dropped by OnDataChunkReceive, then gives
// the held blocks back together with their room in the window. What was held counts towards the
// limit for dropped bytes.
void Http2Multiplexer::IgnoreBody(Stream& stream) noexcept {
    stream.ignoreBody = true;
    std::size_t held = 0;
    while (!stream.received.empty()) {
        held += stream.received.front().size();
        Recycle(TakeReceived(stream));
    }
    CountIgnored(stream, held);
}

void Http2Multiplexer::CountIgnored(Stream& stream, std::size_t bytes) noexcept {
    stream.ignoredBytes += bytes;
    // A body that ends within the limit is drained, which spares a reset. Once the stream is
    // closed this returns early, so the cancellation below happens once.
    if (stream.ignoredBytes <= kMostDrainedBodyBytes || stream.endStreamReceived || stream.closed)
        return;
    VEK_TRACE_INFO(m_tracer) << "The dropped body of stream [" << stream.id << "] goes on past "
                             << kMostDrainedBodyBytes << " bytes; the stream is cancelled";
    ResetIfOpen(stream, NGHTTP2_CANCEL);
    stream.ignoredBodyLeft = true;
    NoteChange(stream);
}

// Tells whether both directions are stuck: the request has no window left to send in, and the
// server has too little to go on answering because the answer lies unread. Waiting for the upload
// would then last forever; the answer has to be read first.
bool Http2Multiplexer::IsAnswerHeldBack(const Stream& stream) const noexcept {
    // A server need not split its frames to fill a window to the byte: less room than a frame is as good as none.
    constexpr std::int32_t kLeastRoom = kBlockSize;
    nghttp2_session* session = m_session.get();
    // Sending needs room in both windows: with 0 left on the stream and 40000 on the connection,
    // the request cannot move.
    const std::int32_t requestRoom = std::min(nghttp2_session_get_stream_remote_window_size(session, stream.id),
                                              nghttp2_session_get_remote_window_size(session));
    return stream.headersReceived && !stream.received.empty() && requestRoom <= 0 &&
           nghttp2_session_get_stream_local_window_size(session, stream.id) < kLeastRoom;
}

// No failure is recorded and the received blocks are left alone, so the answer can still be read
// to its end.
void Http2Multiplexer::EndUpload(Stream& stream) noexcept {
    if (stream.closed)
        return;
    VEK_TRACE_INFO(m_tracer) << "The answer of stream [" << stream.id << "] is whole: the rest of its request stays";
    ResetIfOpen(stream, NGHTTP2_NO_ERROR);
}

// If the response has already arrived whole, the reason is not recorded and the waiter is merely
// woken.
void Http2Multiplexer::CancelStream(Stream& stream, vek::result_t why) {
    VEK_TRACE_INFO(m_tracer) << "Cancel stream " << stream.id;
    ResetIfOpen(stream);
    SetStreamException(stream, why);
}

// The reset marks the stream closed, so that IgnoreBody does not cancel it a second time. Data
// still on its way finds no record afterwards and is consumed in OnDataChunkReceive.
void Http2Multiplexer::RemoveStream(Stream& stream) noexcept {
    // Copied because erasing destroys the record that holds it.
    const std::int32_t id = stream.id;
    VEK_TRACE_INFO(m_tracer) << "Removed stream [" << id << "]";
    ResetIfOpen(stream);
    IgnoreBody(stream);
    m_streams.erase(id);
}

// For the end of the connection: marking the streams closed keeps resets from being queued for it.
// After a GOAWAY that names 5, streams 1, 3 and 5 get the failure itself, while 7 counts as
// refused, since the server did not take it. The loop is sound because waiters are noted here, not
// run, and so cannot remove records.
void Http2Multiplexer::FailStreams(const Http2Failure& failure) {
    const Http2Failure refused = Refusal(failure);
    for (auto& [id, stream] : m_streams) {
        stream.closed = true;
        SetStreamException(stream, m_lastStreamRead && id > *m_lastStreamRead ? refused : failure);
    }
}

// Keeps the result and replaces the HTTP/2 code. A GOAWAY naming 5 sets servedOthers; one naming
// 0, or none at all, leaves it false.
Http2Failure Http2Multiplexer::Refusal(Http2Failure failure) const noexcept {
    failure.ngError = NGHTTP2_REFUSED_STREAM;
    // A stream that the server has taken ends or fails, so each such GOAWAY moves a request on: the refusals that come
    // with it cost no attempt. One that takes none moves nothing.
    failure.servedOthers = m_lastStreamRead.value_or(0) > 0;
    return failure;
}

// Walks by index because a resumed waiter may append to the list and move its storage. Each signal
// is moved out before it is set, so it does not depend on the list or on the stream's record. Not
// to be called from a callback, where a resumed request could re-enter the library.
void Http2Multiplexer::WakeStreams() {
    // A request that goes on may note more changes, and may remove any stream.
    for (std::size_t index = 0; index < m_changed.size(); ++index)
        tasks::Signal(std::move(m_changed[index])).Set();
    m_changed.clear();
}

void Http2Multiplexer::FeedParser(vek::bytes_view_t input) {
    VEK_TRACE_DEBUG(m_tracer) << " put to parser " << input.size();
    // What failed before and did not end a call has been dealt with.
    TakeAllocationFailure();
    const ssize_t processed = nghttp2_session_mem_recv(m_session.get(), input.data(), input.size());
    // Checked before the result: for a callback's exception the library reports just a general
    // callback failure, and after OnErrorCallback it may even report success.
    if (m_fatal)
        m_fatal->Throw();
    ThrowIfOutOfMemory(processed);
    if (processed < 0)
        throw NgHttpErrorCodeException(vek::kUnexpected, static_cast<std::uint32_t>(processed));
    VEK_TRACE_DEBUG(m_tracer) << " processed " << processed;
}

// Gathers everything the library has to send into one buffer, whose old content is dropped and
// whose storage is reused. The library fills body frames through OnDataSourceReadCallback
// meanwhile, so streams may have changes noted afterwards.
void Http2Multiplexer::TakeOutput(std::vector<std::uint8_t>& output) {
    TakeAllocationFailure();
    for (output.clear();;) {
        const std::uint8_t* data = nullptr;
        const ssize_t count = nghttp2_session_mem_send(m_session.get(), &data);
        if (m_fatal)
            m_fatal->Throw();
        ThrowIfOutOfMemory(count);
        VEK_CHECK(count >= 0, "unexpected error from nghttp2_session_mem_send");
        if (count == 0)
            return;
        VEK_CHECK(data, "unexpected null dataPtr");
        VEK_TRACE_INFO(m_tracer) << "WriteData: nghttp2_session_mem_send: " << count;
        // Copied at once, as the library's pointer holds only until its next call.
        output.insert(output.end(), data, data + count);
    }
}

// Frames for a removed stream may still arrive, so an unknown id is no error here. The pointer is
// good until the stream is removed.
Http2StreamRecord* Http2Multiplexer::FindStream(std::int32_t id) noexcept {
    if (id == kConnectionId)
        return nullptr;
    if (const auto found = m_streams.find(id); found != m_streams.end())
        return &found->second;
    VEK_TRACE_DEBUG(m_tracer) << "cant find stream [" << id << "]";
    return nullptr;
}

// This only queues the frame for the next TakeOutput. A refusal by the library is traced and goes
// no further.
void Http2Multiplexer::SubmitRstStream(std::int32_t id, std::uint32_t errorCode) noexcept {
    const int result = nghttp2_submit_rst_stream(m_session.get(), NGHTTP2_FLAG_NONE, id, errorCode);
    VEK_TRACE_DEBUG(m_tracer) << "nghttp2_submit_rst_stream [" << id << "] : " << result;
}

void Http2Multiplexer::ResetIfOpen(Stream& stream, std::uint32_t errorCode) noexcept {
    // Servers count resets, and drop a client that sends many.
    if (!std::exchange(stream.closed, true))
        SubmitRstStream(stream.id, errorCode);
}

void Http2Multiplexer::SetStreamException(Stream& stream, const Http2Failure& failure) {
    // The first failure is the cause, and none spoils a response that has arrived whole.
    if (!stream.failure && !stream.endStreamReceived) {
        VEK_TRACE_ERROR(m_tracer) << "SetStreamException for [" << stream.id << "] "
                                  << MakeHttpResultFormatter(failure.result) << " ng "
                                  << static_cast<std::int32_t>(failure.ngError) << " boost "
                                  << failure.boostError.value();
        stream.failure = failure;
        IgnoreBody(stream);
    }
    // The waiter is woken even when no failure was recorded, since the stream may have been
    // closed.
    NoteChange(stream);
}

// Clearing the flag limits each wait to one entry in the list. Without a waiter nothing is queued;
// the change stays visible in the record for whoever looks next.
void Http2Multiplexer::NoteChange(Stream& stream) {
    if (stream.awaited)
        m_changed.push_back(stream.changed);
    stream.awaited = false;
}

void Http2Multiplexer::TraceWindows() const {
    VEK_TRACE_DEBUG(m_tracer) << "remote window " << nghttp2_session_get_remote_window_size(m_session.get())
                              << "/ local window " << nghttp2_session_get_local_window_size(m_session.get());
}

// Copies as much of the offered piece as the library asks for. A piece of 40000 bytes with a
// length of 16384 takes three calls, of 16384, 16384 and 7232 bytes. An error returned for an
// unknown stream fails that stream and not the connection.
ssize_t Http2Multiplexer::OnDataSourceReadCallback(std::int32_t id, std::uint8_t* buffer, std::size_t length,
                                                   std::uint32_t* flags, nghttp2_data_source*) {
    VEK_TRACE_INFO(m_tracer) << "<< OnDataSourceReadCallback stream [" << id << "] wants read " << length;
    Stream* stream = FindStream(id);
    if (!stream) {
        VEK_TRACE_ERROR(m_tracer) << "stream [" << id << "] was not found";
        return NGHTTP2_ERR_TEMPORAL_CALLBACK_FAILURE;
    }
    if (!stream->pendingWrite) {
        VEK_TRACE_WARNING(m_tracer) << " no data to send";
        // The library does not ask for this stream again until OfferBodyPiece resumes it.
        return NGHTTP2_ERR_DEFERRED;
    }

    const vek::bytes_view_t piece = *stream->pendingWrite;
    const std::size_t count = std::min(piece.size() - stream->transmitted, length);
    VEK_TRACE_INFO(m_tracer) << " transmit pending data " << stream->transmitted + count << " / " << piece.size();
    std::copy_n(piece.data() + stream->transmitted, count, buffer);
    stream->transmitted += count;
    if (stream->transmitted == piece.size()) {
        if (stream->isLast) {
            VEK_TRACE_INFO(m_tracer) << " last data will be transmitted ";
            *flags |= NGHTTP2_DATA_FLAG_EOF;
        }
        // By now every byte is in the library's buffer, so the writer may reuse its memory and
        // offer the next piece.
        stream->pendingWrite.reset();
        if (stream->pieceAwaited)
            NoteChange(*stream);
    }
    return static_cast<ssize_t>(count);
}

int Http2Multiplexer::OnDataChunkReceive(std::uint8_t flags, std::int32_t id, const std::uint8_t* data,
                                         std::size_t length) {
    VEK_TRACE_DEBUG(m_tracer) << "<< OnDataChunkReceive " << length << " for stream [" << id << "] flags "
                              << unsigned{flags};
    Stream* stream = FindStream(id);
    if (!stream)
        VEK_TRACE_ERROR(m_tracer) << "Stream [" << id << "] was not found";
    if (!stream || stream->ignoreBody) {
        // Dropped bytes are consumed for stream and connection alike; otherwise they would take
        // room from all other streams for good.
        nghttp2_session_consume(m_session.get(), id, length);
        if (stream)
            CountIgnored(*stream, length);
        return 0;
    }
    // The connection's window reopens at once, so that one slow reader does not hold up the other
    // streams. The stream's own waits for TakeReceived.
    nghttp2_session_consume_connection(m_session.get(), length);
    Stream::Blocks& blocks = stream->received;
    // With 16000 bytes in the last block, 300 more join it, while 500 would pass 16384 and start
    // another.
    if (blocks.empty() || blocks.back().size() + length > kBlockSize) {
        Stream::Blocks block = TakeSpareBlock();
        // The block is filled before it joins the stream's list, so a failed allocation leaves the
        // list as it was.
        block.front().assign(data, data + length);
        blocks.splice(blocks.end(), block);
    } else {
        blocks.back().insert(blocks.back().end(), data, data + length);
    }
    NoteChange(*stream);
    return 0;
}

int Http2Multiplexer::OnFrameReceived(const nghttp2_frame* frame) {
    const nghttp2_frame_hd& head = frame->hd;
    VEK_TRACE_INFO(m_tracer) << "<< OnFrameReceived " << unsigned{head.type} << " (" << FrameTypeName(head.type)
                             << ") flags " << unsigned{head.flags} << " for stream [" << head.stream_id << "]";
    if (head.type == NGHTTP2_GOAWAY)
        return OnGoAway(frame->goaway);
    // Pushed streams are cancelled and get no record. Frames of the connection itself, with id 0,
    // find no stream below and need no action.
    if (head.type == NGHTTP2_PUSH_PROMISE)
        SubmitRstStream(frame->push_promise.promised_stream_id, NGHTTP2_CANCEL);
    else if (Stream* stream = FindStream(head.stream_id))
        OnStreamFrame(*stream, *frame);
    return 0;
}

int Http2Multiplexer::OnGoAway(const nghttp2_goaway& goaway) {
    // Set before the library closes the streams above this id, which lets OnStreamClosed tell them
    // apart. A server may send several of these frames: a first one naming 2147483647 refuses
    // nothing, and a later one lowers the id.
    m_lastStreamRead = goaway.last_stream_id;
    // The library closes the streams above the last one as refused, and the requests send them again elsewhere. Those
    // up to it may still complete, whatever the error (RFC 9113, 6.8): what the connection's end cuts fails then.
    VEK_TRACE(m_tracer, goaway.error_code == NGHTTP2_NO_ERROR ? vek::TraceLevel::kWarning : vek::TraceLevel::kError)
        << "Got GOAWAY frame: " << Http2ErrorName(goaway.error_code) << "; the server finishes the streams up to ["
        << goaway.last_stream_id << "] and takes no new one";
    return 0;
}

void Http2Multiplexer::OnStreamFrame(Stream& stream, const nghttp2_frame& frame) {
    const std::uint8_t type = frame.hd.type;
    if (type == NGHTTP2_RST_STREAM) {
        VEK_TRACE(m_tracer, stream.endStreamReceived ? vek::TraceLevel::kInfo : vek::TraceLevel::kError)
            << "Got RST_STREAM frame";
        // Keeps OnStreamClosed from tracing a close without an error code as unexpected.
        stream.rstReceived = true;
    } else if (type == NGHTTP2_WINDOW_UPDATE) {
        TraceWindows();
    }
    if (stream.failure || (type != NGHTTP2_HEADERS && type != NGHTTP2_DATA))
        return;

    if (type == NGHTTP2_HEADERS) {
        VEK_TRACE_INFO(m_tracer) << "<< got FLAG_END_HEADERS ";
        // The callback decides whether the response's head is complete. While it says no, an
        // END_STREAM does not count as the end of the response.
        stream.headersReceived = stream.callbacks.OnHeadersEnd();
        NoteChange(stream);
    }
    if (HasFlag(frame, NGHTTP2_FLAG_END_STREAM) && stream.headersReceived) {
        VEK_TRACE_INFO(m_tracer) << "<< got NGHTTP2_FLAG_END_STREAM ";
        stream.endStreamReceived = true;
        NoteChange(stream);
    }
}

int Http2Multiplexer::OnFrameSend(const nghttp2_frame* frame) {
    const nghttp2_frame_hd& head = frame->hd;
    VEK_TRACE_DEBUG(m_tracer) << "<< OnFrameSend " << unsigned{head.type} << ' ' << FrameTypeName(head.type)
                              << " for stream [" << head.stream_id << "]";
    if (head.type == NGHTTP2_HEADERS && HasFlag(*frame, NGHTTP2_FLAG_END_HEADERS))
        VEK_TRACE_INFO(m_tracer) << "got FLAG_END_HEADERS ";
    else if (head.type == NGHTTP2_DATA && HasFlag(*frame, NGHTTP2_FLAG_END_STREAM))
        VEK_TRACE_INFO(m_tracer) << "got NGHTTP2_FLAG_END_STREAM ";
    else if (head.type == NGHTTP2_WINDOW_UPDATE)
        TraceWindows();
    // Sending shrinks the window without any frame from the server, so this is where
    // IsAnswerHeldBack can turn true unnoticed.
    if (head.type == NGHTTP2_DATA && !HasFlag(*frame, NGHTTP2_FLAG_END_STREAM)) {
        // The body may have taken the last of its window while its answer waits to be read: the step that sends it
        // looks again.
        if (Stream* stream = FindStream(head.stream_id); stream && stream->pendingWrite && !stream->received.empty())
            NoteChange(*stream);
    }
    return 0;
}

// The library has dropped a frame, so its stream could wait for an answer that does not come. The
// stream is failed instead, unless its response is already whole.
int Http2Multiplexer::OnFrameNotSend(const nghttp2_frame* frame, int error) {
    const nghttp2_frame_hd& head = frame->hd;
    VEK_TRACE_ERROR(m_tracer) << "<< OnFrameNotSend " << unsigned{head.type} << ' ' << FrameTypeName(head.type)
                              << " for stream [" << head.stream_id << "]";
    Stream* stream = FindStream(head.stream_id);
    if (!stream)
        return 0;
    if (error == NGHTTP2_ERR_START_STREAM_NOT_ALLOWED) {
        // A GOAWAY came before its head left: the server has never seen the stream, which a reset would breach.
        stream->closed = true;
        SetStreamException(*stream, Refusal(vek::kUnexpected));
    } else {
        const bool outOfMemory = error == NGHTTP2_ERR_NOMEM || TakeAllocationFailure();
        SetStreamException(*stream, outOfMemory ? vek::kOutOfMemory : vek::kUnspecifiedError);
    }
    return 0;
}

// Runs for good endings too. After a whole response SetStreamException records nothing and just
// wakes the waiter; otherwise the close becomes the stream's failure, unless an earlier one
// stands.
int Http2Multiplexer::OnStreamClosed(std::int32_t id, std::uint32_t errorCode) {
    VEK_TRACE_INFO(m_tracer) << "<< OnStreamClosed for stream [" << id << "] error_code " << errorCode << " : "
                             << Http2ErrorName(errorCode);
    Stream* stream = FindStream(id);
    if (!stream)
        return 0;
    stream->closed = true;
    stream->callbacks.OnStreamClosed(errorCode);
    if (errorCode == NGHTTP2_NO_ERROR && !stream->rstReceived && !stream->endStreamReceived)
        VEK_TRACE_ERROR(m_tracer) << "Got unexpected stream closed for stream [" << id << "]";
    // The library closes those beyond the last one of a GOAWAY as refused.
    const bool leftByGoAway = m_lastStreamRead && id > *m_lastStreamRead;
    // After a GOAWAY naming 5, stream 7 is reported as refused whatever code the library gives;
    // stream 5 keeps its code.
    SetStreamException(*stream, leftByGoAway ? Refusal(vek::kUnexpected) : Http2Failure(vek::kUnexpected, errorCode));
    return 0;
}

int Http2Multiplexer::OnHeader(const nghttp2_frame* frame, const std::uint8_t* name, std::size_t nameLength,
                               const std::uint8_t* value, std::size_t valueLength, std::uint8_t) {
    if (frame->hd.type != NGHTTP2_HEADERS) {
        VEK_TRACE_ERROR(m_tracer) << "OnHeader got unexpected frame type " << unsigned{frame->hd.type};
        return 0;
    }
    Stream* stream = FindStream(frame->hd.stream_id);
    if (!stream)
        return 0;
    // An exception caught here fails this stream alone; if it reached the trampoline, it would end
    // the whole connection.
    const vek::result_t result = vek::Guard(m_tracer, [&] {
        stream->callbacks.Header2(vek::AsText({name, nameLength}), vek::AsText({value, valueLength}));
    });
    return vek::Failed(result) ? RefuseHeaders(*stream, result) : 0;
}

int Http2Multiplexer::OnInvalidHeader(const nghttp2_frame* frame, const std::uint8_t* name, std::size_t nameLength,
                                      const std::uint8_t*, std::size_t, std::uint8_t) {
    VEK_TRACE_ERROR(m_tracer) << "Invalid header for stream [" << frame->hd.stream_id << "] '"
                              << vek::AsText({name, nameLength}) << "'";
    // The trace above names the field but leaves out its value. Returning 0 would make the library
    // skip the field and go on; a response with one is failed instead.
    Stream* stream = frame->hd.type == NGHTTP2_HEADERS ? FindStream(frame->hd.stream_id) : nullptr;
    return stream ? RefuseHeaders(*stream, vek::kInvalidArgument) : 0;
}

int Http2Multiplexer::RefuseHeaders(Stream& stream, const Http2Failure& failure) {
    // This answer makes the library reset the stream.
    stream.closed = true;
    // This failure comes before the one that OnStreamClosed reports for the reset, and so it is
    // the one that is kept.
    SetStreamException(stream, failure);
    return NGHTTP2_ERR_TEMPORAL_CALLBACK_FAILURE;
}

int Http2Multiplexer::OnErrorCallback(int error, const char* message, std::size_t length) {
    // A bad header concerns only its stream. The library's text for it goes on to quote the value, maybe a secret.
    const vek::string_view_t text(message, length);
    VEK_TRACE_ERROR(m_tracer) << "<< OnErrorCallback " << text.substr(0, text.find(", value: ["));
    // Any other error condemns the connection. It is stored, not thrown, and surfaces when
    // FeedParser or TakeOutput next checks m_fatal after a library call.
    if (error != NGHTTP2_ERR_HTTP_HEADER)
        m_fatal = Http2Failure(vek::kUnexpected);
    return 0;
}

}  // namespace wirehub::http::engine
