#include "http/common/content_decoder.h"

#include <wirehub/http_types.h>

#include <stdexcept>

#include "http/common/headers.h"
#include "vek/text/ascii.h"
#include "vek/trace/trace.h"

#define ZLIB_CONST
#include <zlib.h>

namespace wirehub::http {
namespace {

struct Coding {
    vek::string_view_t name;
    vek::string_view_t title;
    std::int32_t bit;
    int windowBits;  ///< Selects the one wrapper that is accepted; the window's size is the stream's to name.
};

constexpr Coding kCodings[] = {
    {"gzip", "Gzip", content_decoders::kGzip, 16},
    {"deflate", "Deflate", content_decoders::kDeflate, 0},
};

class ZlibDecoder final : public IContentDecoder {
public:
    explicit ZlibDecoder(int windowBits) noexcept : m_state(inflateInit2(&m_stream, windowBits)) {}
    ZlibDecoder(const ZlibDecoder&) = delete;
    ZlibDecoder& operator=(const ZlibDecoder&) = delete;
    ~ZlibDecoder() override { inflateEnd(&m_stream); }

    DecodeResult Decompress(vek::bytes_view_t input, std::span<std::uint8_t> output) override {
        if (m_state == Z_STREAM_END)
            return {.done = true};
        RequireSound("Prior unrecoverable decompression stream error ");

        m_stream.next_in = input.data();
        m_stream.avail_in = static_cast<uInt>(input.size());
        m_stream.next_out = output.data();
        m_stream.avail_out = static_cast<uInt>(output.size());
        m_state = inflate(&m_stream, Z_PARTIAL_FLUSH);
        RequireSound("Unrecoverable decompression stream error ");
        return {input.size() - m_stream.avail_in, output.size() - m_stream.avail_out, m_state == Z_STREAM_END};
    }

private:
    void RequireSound(const char* message) const {
        if (m_state != Z_OK && m_state != Z_STREAM_END && m_state != Z_BUF_ERROR)
            throw std::runtime_error(message + std::to_string(m_state));
    }

    z_stream m_stream{};
    int m_state;
};

}  // namespace

std::unique_ptr<IContentDecoder> ChooseContentDecoder(vek::ITracer* tracer, std::int32_t useContentDecoders,
                                                      vek::string_view_t encoding) {
    for (const Coding& coding : kCodings) {
        if (!vek::text::EqualsNoCase(encoding, coding.name))
            continue;
        if (useContentDecoders & coding.bit) {
            VEK_TRACE_INFO(tracer) << "Got " << coding.name << " content encoding";
            return std::make_unique<ZlibDecoder>(coding.windowBits);
        }
        VEK_TRACE_INFO(tracer) << coding.title << " content encoder is disabled by user";
    }
    return nullptr;
}

std::int32_t ContentDecodersFor(vek::string_view_t acceptEncoding) noexcept {
    const auto names = [=](vek::string_view_t coding) {
        return FindNoCase(acceptEncoding, 0, coding) != vek::string_view_t::npos;
    };
    return (names("gzip") ? content_decoders::kGzip : 0) | (names("deflate") ? content_decoders::kDeflate : 0);
}

}  // namespace wirehub::http
