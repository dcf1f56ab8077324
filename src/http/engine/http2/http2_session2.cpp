/*
 * Runs one request and its response over a single stream of a shared router. The caller's steps
 * pass the stream record down to the router, and what the server sends comes back through the
 * callbacks, which fill the status, the headers and the body sink. WriteRequestHttpHeaders has to
 * come first, because it obtains the stream that the later steps dereference.
 */
#include "http/engine/http2/http2_session2.h"

#include "http/common/headers.h"
#include "http/common/status.h"
#include "http/common/trace_masking.h"
#include "tasks/scoped_timeout.h"
#include "vek/error/check.h"
#include "vek/network/mask_url.h"
#include "vek/text/parse_number.h"
#include "vek/trace/prefixed_tracer.h"

namespace wirehub::http::engine {
namespace {

/// Header compression lets a few bytes on the wire stand for any amount of memory.
constexpr std::size_t kLargestHead = 1024 * 1024;

/// What RFC 9113 counts for a field beside its name and value.
constexpr std::size_t kFieldOverhead = 32;

/// Room for the fields of a usual head, so that they do not move again and again as they arrive one by one.
constexpr std::size_t kUsualFieldCount = 12;

}  // namespace

using tasks::Async;

Http2Session2::Http2Session2(const TransportContext& context, std::shared_ptr<Http2Router> router)
    : m_context(context),
      m_prefixedTracer(vek::MakePrefixedTracer(context.tracer, "http2")),
      m_tracer(m_prefixedTracer.get()),
      m_token(context.cancellation.GetToken()),
      m_router(std::move(router)) {
    VEK_TRACE_INFO(m_tracer) << "Http2Session2 " << this << " for " << vek::network::MaskUrl(context.url.Text());
}

Http2Session2::~Http2Session2() {
    VEK_TRACE_INFO(m_tracer) << "~Http2Session2 " << this << '{';
    EndStream();
    VEK_TRACE_INFO(m_tracer) << "~Http2Session2 " << this << '}';
}

Async<> Http2Session2::WriteRequestHttpHeaders() {
    // Neither router call below takes the token, so this check is what keeps a request cancelled
    // beforehand from being submitted.
    VEK_REQUIRE(!m_token.IsCancellationRequested(), vek::kOperationCancelled);
    // Has to run before HasRequestBody is asked: it sets m_requestLength, which starts at 0 and
    // would make a request with a body look like one without.
    SumbitRequest();
    if (!HasRequestBody())
        VEK_TRACE_DEBUG(m_tracer) << "No wata is going to be sent";
    m_router->WriteRequestHttpHeaders(*m_stream, HasRequestBody());
    co_return;
}

void Http2Session2::SumbitRequest() {
    const HttpRequestParameters& parameters = m_context.parameters;
    VEK_TRACE_INFO(m_tracer) << "SumbitRequest " << parameters.headers.size();
    const RequestFields fields(m_context.url, parameters);
    for (const auto& [name, value] : fields.List())
        VEK_TRACE_DEBUG(m_tracer) << ">> Header2: " << TraceHttp2HeaderPair{name, value};
    VEK_TRACE_INFO(m_tracer) << "headers flags " << (parameters.HasBody() ? 0 : 1);

    m_requestLength = fields.ContentLength();
    // The record refers to this object as its callbacks, so the stream must be given back before
    // the object dies; the destructor does that when StopTransport has not.
    m_stream = &m_router->SubmitRequest(fields, *this);
    VEK_TRACE_INFO(m_tracer) << "New transport http2 stream [" << m_stream->id << "] for " << m_context.url.Authority();
}

Async<> Http2Session2::WriteHttpRequestBody(vek::bytes_view_t piece, bool isLast) {
    VEK_TRACE_INFO(m_tracer) << "WriteHttpRequestBody " << piece.size() << " isLast " << isLast;
    return m_router->WriteHttpRequestBody(*m_stream, piece, isLast, m_token);
}

Async<> Http2Session2::ReadReaponseHttpHeaders() {
    return m_router->ReadReaponseHttpHeaders(*m_stream, m_token);
}

Async<> Http2Session2::ReadResponseHttpBody() {
    // OnDataChunkReceive runs during this wait and makes the sink. A failure skips Finish, and a
    // response without body data leaves no sink to finish.
    co_await m_router->ReadResponseHttpBody(*m_stream, m_token, m_context.parameters.requestTimeout);
    if (m_sink)
        m_sink->Finish();
}

Async<> Http2Session2::ReadAndIgnoreResponseBody() {
    // The router's step takes no timeout here, unlike the one for a body that is read, so the
    // limit is set on the source that m_token comes from.
    const tasks::ScopedTimeout limit(m_context.scheduler, m_context.cancellation, m_tracer.get(),
                                     m_context.parameters.requestTimeout);
    co_await m_router->ReadAndIgnoreResponseBody(*m_stream, m_token);
}

void Http2Session2::StopTransport() noexcept {
    VEK_TRACE_INFO(m_tracer) << "StopTransport ";
    EndStream();
}

void Http2Session2::EndStream() noexcept {
    // The member is null before StreamDone runs, so a stop followed by the destructor gives the
    // stream back once.
    if (m_stream)
        m_router->StreamDone(*std::exchange(m_stream, nullptr));
}

vek::network::IpEndpoint Http2Session2::GetServerEndpoint() const noexcept {
    return m_stream ? m_router->GetRemoteEndpoint() : vek::network::IpEndpoint();
}

void Http2Session2::Header2(vek::string_view_t name, vek::string_view_t value) {
    VEK_TRACE_INFO(m_tracer) << "<< Header2: " << TraceHttp2HeaderPair{name, value};
    // A trailer must not pass for a header just because it has come in the same read.
    if (m_headDone)
        return;
    // Interim heads count too, since nothing resets the sum, and the check comes before the field
    // is stored. A status field of 200 adds 7 + 3 + 32 = 42.
    m_headSize += name.size() + value.size() + kFieldOverhead;
    VEK_REQUIRE(m_headSize <= kLargestHead, vek::kUnexpected, "The head of the response is too large");
    if (name == ":status") {
        const auto code = vek::text::ParseUInt16(value);
        VEK_CHECK_RESULT(code.result, "The status is not a number");
        m_status = code.value;
    } else if (!name.starts_with(':')) {
        if (m_headers.empty())
            m_headers.reserve(kUsualFieldCount);
        AddHeader(m_headers, name, value);
    }
}

bool Http2Session2::OnHeadersEnd() {
    // After a 103 the flag stays false and its fields are dropped, so the final head starts empty.
    // Trailers end here as well: Header2 has left m_status alone, so the flag stays true and the
    // headers are kept.
    m_headDone = !status::IsInterim(m_status);
    if (!m_headDone)
        m_headers.clear();
    return m_headDone;
}

void Http2Session2::OnStreamClosed(std::uint32_t errorCode) {
    VEK_TRACE_INFO(m_tracer) << "<< OnStreamClosed  error_code " << errorCode;
}

Async<> Http2Session2::OnDataChunkReceive(vek::bytes_view_t chunk) {
    VEK_TRACE_DEBUG(m_tracer) << "<< OnDataChunkReceive for [" << m_stream->id << "] < " << chunk.size() << ' '
                              << TraceContent{chunk, m_context.traceContent};
    if (!m_sink) {
        // nghttp2 has checked the length, and holds the body to it.
        m_context.progress.SetBytesToReceive(
            vek::text::ParseUnsigned<std::uint64_t>(FindHeaderValue(m_headers, header::kContentLength)).value);
        m_sink.emplace(m_context, FindHeaderValue(m_headers, header::kContentEncoding));
    }
    co_await m_sink->Write(chunk);
    VEK_TRACE_DEBUG(m_tracer) << "consumer consumed: " << chunk.size();
}

}  // namespace wirehub::http::engine
