#include "http/engine/http1/response_parser.h"

#include "http/common/headers.h"
#include "vek/error/check.h"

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
    HttpHeaders headers;
    vek::bytes_view_t body;

private:
    using Text = beast::string_view;
    using Error = beast::error_code;

    static constexpr std::size_t kUsualHeaderCount = 12;

    void on_response_impl(int code, Text, int, Error&) override { status = static_cast<std::uint16_t>(code); }

    void on_field_impl(beast::http::field, Text name, Text value, Error&) override {
        if (!m_inTrailer)
            AddHeader(headers, {name.data(), name.size()}, {value.data(), value.size()});
    }

    void on_header_impl(Error&) override { m_inTrailer = true; }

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

bool ResponseParser::IsChunked() const noexcept {
    return m_beast->chunked();
}

bool ResponseParser::NeedsEof() const noexcept {
    return m_beast->need_eof();
}

bool ResponseParser::KeepsAlive() const noexcept {
    return m_beast->keep_alive();
}

}  // namespace wirehub::http::engine
