/*
 * Sends one HTTP/1 request over a TcpSocket and reads the response, through a receive buffer and a
 * parser that its coroutines share. The request head goes out first, then the body pieces. Bytes
 * that arrive behind the response head stay in m_input, where the body methods find them. The body
 * is either delivered through a BodySink or read and dropped, in both cases by ReadBodyPiece.
 * ReadReaponseHttpHeaders must come before either, because it makes the parser they use.
 * CanReuseConnection finally judges whether the socket can carry another request.
 */
#include "http/engine/http1/boost_beast_http_transport.h"

#include "http/common/headers.h"
#include "http/common/redirect_rules.h"
#include "http/common/status.h"
#include "http/common/trace_masking.h"
#include "http/engine/network_error.h"
#include "http/engine/transport/body_sink.h"
#include "tasks/scoped_timeout.h"
#include "vek/trace/trace.h"

namespace wirehub::http::engine {

using tasks::Async;

BoostBeastHttpTransport::BoostBeastHttpTransport(const TransportContext& context, vek::objptr_t<TcpSocket> socket,
                                                 RequestForm form)
    : m_context(context),
      m_tracer(context.tracer),
      m_token(context.cancellation.GetToken()),
      m_socket(std::move(socket)),
      m_form(form),
      m_head(MakeRequestHead(m_tracer, context.url, context.parameters, form)),
      m_input(context.receiveBlocks) {
    VEK_TRACE_INFO(m_tracer) << "BoostBeastHttpTransport " << this;
}

BoostBeastHttpTransport::~BoostBeastHttpTransport() {
    VEK_TRACE_INFO(m_tracer) << "~BoostBeastHttpTransport " << this;
}

Async<> BoostBeastHttpTransport::WriteRequestHttpHeaders() {
    VEK_TRACE_INFO(m_tracer) << "WriteRequestHttpHeaders ";
    VEK_TRACE_INFO(m_tracer) << "> '" << TraceMaskedHeaders{m_head.text} << "'";
    co_await m_socket->AsyncWrite(vek::AsBytes(m_head.text), m_token);
    VEK_TRACE_INFO(m_tracer) << "write is done " << true;
}

Async<> BoostBeastHttpTransport::WriteHttpRequestBody(vek::bytes_view_t piece, bool) {
    co_await m_socket->AsyncWrite(piece, m_token);
    // Counted after the write, so a failed one leaves the sum short of the announced length and
    // the connection is not reused.
    m_bodyBytesSent += piece.size();
}

Async<> BoostBeastHttpTransport::ReadReaponseHttpHeaders() {
    VEK_TRACE_INFO(m_tracer) << "ReadReaponseHttpHeaders";
    // An answer to HEAD may announce a length but has no body, and the parser must know. In the
    // CONNECT form the answer belongs to the CONNECT, even if the request's own method is HEAD.
    m_parser.emplace(m_tracer, m_form != RequestForm::kConnect && m_context.parameters.method == HttpMethod::kHead);
    std::size_t used = 0;
    while (!m_parser->IsHeadDone()) {
        // Parses before receiving, since the input may already hold bytes. Using none of them
        // means that the parser needs more.
        used = Parse().used;
        if (used != 0)
            continue;
        VEK_TRACE_INFO(m_tracer) << "AsyncRead headers iteration";
        co_await Receive();
        VEK_TRACE_INFO(m_tracer) << "ParseHttpResponseHeaders ";
    }
    VEK_TRACE_INFO(m_tracer) << "headers done " << used << ": have " << m_input.Unread().size() << " body bytes";
    m_status = m_parser->Status();
    m_headers = m_parser->TakeHeaders();
    m_contentEncoding = FindHeaderValue(m_headers, header::kContentEncoding);
    m_connection = FindHeaderValue(m_headers, header::kConnection);
    TraceHead();
}

Async<> BoostBeastHttpTransport::ReadResponseHttpBody() {
    if (m_context.parameters.method == HttpMethod::kHead) {
        VEK_TRACE_INFO(m_tracer) << "Http HEAD: Ignore response body content length "
                                 << m_parser->ContentLength().value_or(0);
    }
    // Without a body no size is announced and no sink is made.
    if (IsBodyDone())
        co_return;
    AnnounceBodySize();

    BodySink sink(m_context, m_contentEncoding, m_parser->TransferCoding());
    // Needs no time limit when the whole body is in the buffer: a length of 500 with 800 bytes
    // unread has arrived. An unknown length counts as the largest number, so it is taken as still
    // to come.
    const bool arrived = m_parser->ContentLength().value_or(UINT64_MAX) <= m_input.Unread().size();
    tasks::ScopedTimeout limit(m_context.scheduler, m_context.cancellation, m_tracer,
                               arrived ? std::nullopt : m_context.parameters.requestTimeout);
    while (!IsBodyDone()) {
        VEK_TRACE_INFO(m_tracer) << "ReadResponseHttpBody";
        // The limit starts anew for each piece, so a long body may take longer in total as long as
        // it keeps coming.
        limit.Restart();
        const vek::bytes_view_t piece = co_await ReadBodyPiece();
        // A slow reader is not the server's fault.
        limit.Pause();
        VEK_TRACE_DEBUG(m_tracer) << "< " << piece.size() << ' ' << TraceContent{piece, m_context.traceContent};
        // The piece may be empty, when the end of the body brings no more data; IsBodyDone then
        // ends the loop.
        co_await sink.Write(piece);
        VEK_TRACE_INFO(m_tracer) << "beast parser isdone " << m_parser->IsDone();
    }
    // Not reached when the body breaks off, because ReadBodyPiece throws.
    sink.Finish();
}

Async<> BoostBeastHttpTransport::ReadAndIgnoreResponseBody() {
    VEK_TRACE_INFO(m_tracer) << "ignore response";
    VEK_TRACE_INFO(m_tracer) << "ReadAndIgnoreResponseBody remain size " << m_input.Unread().size();
    // Never restarted, unlike the one in ReadResponseHttpBody, so it covers the whole drain.
    const tasks::ScopedTimeout limit(m_context.scheduler, m_context.cancellation, m_tracer,
                                     m_context.parameters.requestTimeout);
    // A body that is longer is not worth waiting for; unfinished, it leaves the connection unfit for another request.
    for (std::uint64_t ignored = 0; !IsBodyDone();) {
        // Checked before the next read, so the last piece may pass the limit. If that piece
        // completes the body, the loop ends normally and the connection can still be reused.
        if (ignored > kMostDrainedBodyBytes) {
            VEK_TRACE_INFO(m_tracer) << "ignored " << ignored << " bytes of the body; the connection goes";
            co_return;
        }
        VEK_TRACE_INFO(m_tracer) << "AsyncReadBody iteration ";
        const vek::bytes_view_t piece = co_await ReadBodyPiece();
        ignored += piece.size();
        VEK_TRACE_INFO(m_tracer) << "< ignore body " << piece.size();
    }
}

Async<vek::bytes_view_t> BoostBeastHttpTransport::ReadBodyPiece() {
    try {
        while (!m_parser->IsDone()) {
            // A step may use bytes without yielding a body, such as the size line of a chunk; the
            // loop then parses on and receives only when nothing was used.
            const ResponseParser::Step step = Parse();
            if (!step.body.empty())
                co_return step.body;
            if (step.used == 0)
                co_await Receive();
        }
    } catch (const BoostErrorCodeException& failure) {
        // The end of the stream is a proper end only for a body that has neither a length nor
        // chunks. With a length of 100 and 60 bytes received, the failure goes on to the caller.
        if (!failure.IsEndOfStream() || !m_parser->NeedsEof())
            throw;
        VEK_TRACE_INFO(m_tracer) << "Server closed connection. end of file";
        // The parser is not told of the end, so this flag is what makes IsBodyDone true.
        m_peerClosed = true;
    }
    co_return vek::bytes_view_t();
}

ResponseParser::Step BoostBeastHttpTransport::Parse() {
    const ResponseParser::Step step = m_parser->Put(m_input.Unread());
    // Bytes that the parser did not use stay for the next call.
    m_input.Consume(step.used);
    return step;
}

Async<> BoostBeastHttpTransport::Receive() {
    // Throws at the end of the stream too, and then commits nothing.
    const std::size_t count = co_await m_socket->AsyncRead(m_input.Prepare(m_context.receiveChunk), m_token);
    m_input.Commit(count);
}

// After a 2xx answer to CONNECT, what follows the head belongs to the tunnel and is no body. Any
// other answer has its body read as usual.
bool BoostBeastHttpTransport::HasOpenedTunnel() const noexcept {
    return m_form == RequestForm::kConnect && status::IsSuccess(m_status);
}

bool BoostBeastHttpTransport::IsBodyDone() const noexcept {
    return m_parser->IsDone() || m_peerClosed || HasOpenedTunnel();
}

bool BoostBeastHttpTransport::CanReuseConnection() const noexcept {
    // Below 200 the answer is an interim one, and the final response is still to come on this
    // connection.
    if (!m_parser || !m_parser->IsHeadDone() || m_status < status::kOk)
        return false;
    VEK_TRACE_INFO(m_tracer) << "Close outStram. Connection header " << m_connection;
    // The request must have been sent in full: with 1000 bytes announced and 400 sent, the server
    // would take the next 600, from another request, as the rest. Unread input would likewise pass
    // for the start of the next response.
    return m_bodyBytesSent == m_head.contentLength && IsBodyDone() && !HoldsUnreadInput() && m_parser->KeepsAlive();
}

// Input can wait in two places: received but not parsed here, or held by the TLS stream below.
bool BoostBeastHttpTransport::HoldsUnreadInput() const noexcept {
    return !m_input.Unread().empty() || m_socket->HasBufferedInput();
}

void BoostBeastHttpTransport::AnnounceBodySize() {
    const std::optional<std::uint64_t> length = m_parser->ContentLength();
    VEK_TRACE_INFO(m_tracer) << "MoveResultToConsumer remain size " << m_input.Unread().size() << " content length "
                             << length.value_or(0);
    if (!length) {
        VEK_TRACE_WARNING(m_tracer) << (m_parser->IsChunked()
                                            ? "chunked response. setting download size to 0"
                                            : "no content length was provided. not a chunked response.");
    }
    // An unknown length is announced as 0, just as an empty body would be.
    m_context.progress.SetBytesToReceive(length.value_or(0));
}

void BoostBeastHttpTransport::TraceHead() const {
    VEK_TRACE_INFO(m_tracer) << "< Http status " << m_status;
    for (const auto& [name, value] : m_headers)
        VEK_TRACE_INFO(m_tracer) << "< Header: '" << name << "' : '" << TraceHeaderValue{name, value} << "'";
}

}  // namespace wirehub::http::engine
