#include "http/engine/http1/response_parser.h"

#include "http/common/headers.h"
#include "http/common/status.h"
#include "vek/error/check.h"
#include "vek/text/ascii.h"

// Beast 1.74 wrongly asserts that five bytes are there when it resumes at the last chunk of an empty body.
#define BOOST_DISABLE_ASSERTS

// After a header that brings <utility>.
#include <boost/beast/http/basic_parser.hpp>

namespace wirehub::http::engine {

namespace beast = boost::beast;

class ResponseParser::Beast final : public beast::http::basic_parser<false> {
public:
    Beast() {
        header_limit(kHeaderLimit);
        body_limit(UINT64_MAX);
        headers.reserve(kUsualHeaderCount);
    }

    std::uint16_t status = 0;
    int version = 0;
    HttpHeaders headers;
    vek::bytes_view_t body;
    bool hasTransferEncoding = false;
    bool hasContentLength = false;
    vek::string_view_t transferCoding;  ///< The coding of the body under its chunks, if any.

private:
    using Text = beast::string_view;
    using Error = beast::error_code;

    static constexpr std::size_t kUsualHeaderCount = 12;

    void on_response_impl(int code, Text, int httpVersion, Error& error) override {
        status = static_cast<std::uint16_t>(code);
        version = httpVersion;
        if (!status::IsValid(status))
            error = beast::http::error::bad_status;
    }

    void on_field_impl(beast::http::field field, Text name, Text value, Error&) override {
        if (m_inTrailer)
            return;
        AddHeader(headers, {name.data(), name.size()}, {value.data(), value.size()});
        hasTransferEncoding |= field == beast::http::field::transfer_encoding;
        hasContentLength |= field == beast::http::field::content_length;
    }

    void on_header_impl(Error& error) override {
        m_inTrailer = true;
        if (!hasTransferEncoding)
            return;
        // Both frame the body, which may smuggle an answer past one who reads them the other way: the library refuses
        // a Transfer-Encoding that follows a Content-Length, and frames by one that follows a coding other than chunks.
        if (hasContentLength || !ReadTransferCodings())
            error = beast::http::error::bad_transfer_encoding;
    }

    /// A coding of the message that the stack cannot undo fails it: it is never handed on as the body. So do chunks
    /// under another coding, which cannot be told from the body. An answer without a body fails only for a malformed
    /// field.
    bool ReadTransferCodings() {
        const bool hasBody = !is_done();
        return EachTransferCoding(headers, [&](vek::string_view_t coding) {
            if (!hasBody || vek::text::EqualsNoCase(coding, transfer_coding::kChunked) ||
                vek::text::EqualsNoCase(coding, transfer_coding::kIdentity))
                return true;
            if (!transferCoding.empty())
                return false;
            transferCoding = DecoderName(coding);
            return !transferCoding.empty();
        });
    }

    /// The name by which the content decoder knows a coding, or none.
    static vek::string_view_t DecoderName(vek::string_view_t coding) noexcept {
        constexpr vek::string_view_t kGzip = "gzip";
        constexpr vek::string_view_t kDeflate = "deflate";
        if (vek::text::EqualsNoCase(coding, kGzip) || vek::text::EqualsNoCase(coding, "x-gzip"))
            return kGzip;
        return vek::text::EqualsNoCase(coding, kDeflate) ? kDeflate : vek::string_view_t();
    }

    std::size_t on_body_impl(Text piece, Error&) override {
        body = vek::AsBytes({piece.data(), piece.size()});
        return piece.size();
    }

    std::size_t on_chunk_body_impl(std::uint64_t, Text piece, Error& error) override {
        return on_body_impl(piece, error);
    }

    void on_request_impl(beast::http::verb, Text, Text, int, Error&) override {}
    void on_body_init_impl(const boost::optional<std::uint64_t>&, Error&) override {}
    void on_chunk_header_impl(std::uint64_t, Text, Error&) override {}
    void on_finish_impl(Error&) override {}

    bool m_inTrailer = false;
};

ResponseParser::ResponseParser(vek::TracerRef tracer, bool answersHead)
    : m_tracer(tracer), m_beast(std::make_unique<Beast>()) {
    m_beast->skip(answersHead);
}

ResponseParser::~ResponseParser() = default;

ResponseParser::Step ResponseParser::Put(vek::bytes_view_t input) {
    if (input.empty())
        return {};
    VEK_TRACE_VERBOSE(m_tracer) << " put to parser " << input.size();
    const bool inHead = !IsHeadDone();
    beast::error_code error;
    m_beast->body = {};
    const std::size_t used = m_beast->put(boost::asio::const_buffer(input.data(), input.size()), error);
    VEK_TRACE_INFO(m_tracer) << "parsed " << used;

    // The library limits the status line and the fields each by itself, and chunk headers and trailers not at all.
    const bool needsMore = error == beast::http::error::need_more;
    m_headSize += inHead ? used : 0;
    if (m_headSize > kHeaderLimit || (needsMore && input.size() - used > kHeaderLimit))
        error = beast::http::error::header_limit;
    if (error && error != beast::http::error::need_more) {
        VEK_TRACE_ERROR(m_tracer) << "Parser failed: " << error.value() << " '" << error.message() << "'";
        VEK_THROW(vek::kUnexpected);
    }
    VEK_TRACE_VERBOSE(m_tracer) << " consumed " << used << ", left " << input.size() - used;
    return {used, m_beast->body};
}

bool ResponseParser::IsHeadDone() const noexcept {
    return m_beast->is_header_done();
}

bool ResponseParser::IsDone() const noexcept {
    return m_beast->is_done();
}

std::uint16_t ResponseParser::Status() const noexcept {
    return m_beast->status;
}

HttpHeaders ResponseParser::TakeHeaders() noexcept {
    return std::move(m_beast->headers);
}

std::optional<std::uint64_t> ResponseParser::ContentLength() const noexcept {
    const boost::optional<std::uint64_t> length = m_beast->content_length();
    return length ? std::optional(*length) : std::nullopt;
}

vek::string_view_t ResponseParser::TransferCoding() const noexcept {
    return m_beast->transferCoding;
}

bool ResponseParser::IsChunked() const noexcept {
    return m_beast->chunked();
}

bool ResponseParser::NeedsEof() const noexcept {
    return m_beast->need_eof();
}

// A transfer coding in an HTTP/1.0 answer is faulty framing: the answer is taken, its connection is not.
bool ResponseParser::KeepsAlive() const noexcept {
    constexpr int kHttp11 = 11;
    return m_beast->keep_alive() && !(m_beast->hasTransferEncoding && m_beast->version < kHttp11);
}

}  // namespace wirehub::http::engine
