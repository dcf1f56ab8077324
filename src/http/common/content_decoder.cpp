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
    bool ofMembers;  ///< A gzip file is a series of members, each a whole stream (RFC 1952, section 2.2).
};

constexpr Coding kCodings[] = {
    {"gzip", "Gzip", content_decoders::kGzip, 16, true},
    {"deflate", "Deflate", content_decoders::kDeflate, 0, false},
};

/// The first two bytes of a gzip member.
constexpr std::uint8_t kGzipMagic[] = {0x1f, 0x8b};

class ZlibDecoder final : public IContentDecoder {
public:
    explicit ZlibDecoder(const Coding& coding) noexcept
        : m_state(inflateInit2(&m_stream, coding.windowBits)), m_ofMembers(coding.ofMembers) {}
    ZlibDecoder(const ZlibDecoder&) = delete;
    ZlibDecoder& operator=(const ZlibDecoder&) = delete;
    ~ZlibDecoder() override { inflateEnd(&m_stream); }

    DecodeResult Decompress(vek::bytes_view_t input, std::span<std::uint8_t> output) override {
        std::size_t taken = 0;
        if (m_state == Z_STREAM_END) {
            taken = StartNextMember(input);
            if (m_state == Z_STREAM_END || taken == input.size())
                return {.inputBytesProcessed = taken, .done = m_state == Z_STREAM_END};
        }
        RequireSound("Prior unrecoverable decompression stream error ");

        input = input.subspan(taken);
        m_stream.next_in = input.data();
        m_stream.avail_in = static_cast<uInt>(input.size());
        m_stream.next_out = output.data();
        m_stream.avail_out = static_cast<uInt>(output.size());
        m_state = inflate(&m_stream, Z_PARTIAL_FLUSH);
        RequireSound("Unrecoverable decompression stream error ");
        const std::size_t consumed = input.size() - m_stream.avail_in;
        // Where another member follows at once, the caller goes on; else its bytes are not the body's.
        const bool done = m_state == Z_STREAM_END && !(m_ofMembers && BeginsMember(input.subspan(consumed)));
        return {taken + consumed, output.size() - m_stream.avail_out, done};
    }

private:
    static bool BeginsMember(vek::bytes_view_t bytes) noexcept {
        return !bytes.empty() && bytes[0] == kGzipMagic[0] && (bytes.size() == 1 || bytes[1] == kGzipMagic[1]);
    }

    /// After the end of a member: starts the next one where `input` begins it, and answers what it took of it. What
    /// does not begin a member ends the body's stream for good, as the end of a stream that is one member does.
    std::size_t StartNextMember(vek::bytes_view_t input) {
        if (!m_ofMembers || m_finished || input.empty())
            return 0;
        if (m_halfMagic) {
            m_halfMagic = false;
            if (input[0] != kGzipMagic[1]) {
                m_finished = true;
                return 0;
            }
            Restart(vek::bytes_view_t(kGzipMagic).first(1));
            return 0;
        }
        if (!BeginsMember(input)) {
            m_finished = true;
            return 0;
        }
        if (input.size() == 1) {
            m_halfMagic = true;
            return 1;
        }
        Restart({});
        return 0;
    }

    /// Begins a member, with what of it an earlier input held.
    void Restart(vek::bytes_view_t head) {
        m_state = inflateReset(&m_stream);
        RequireSound("Failed to reset zlib decompressor ");
        std::uint8_t none = 0;
        m_stream.next_in = head.data();
        m_stream.avail_in = static_cast<uInt>(head.size());
        m_stream.next_out = &none;
        m_stream.avail_out = 0;
        if (!head.empty())
            m_state = inflate(&m_stream, Z_PARTIAL_FLUSH);
        RequireSound("Unrecoverable decompression stream error ");
    }

    void RequireSound(const char* message) const {
        if (m_state != Z_OK && m_state != Z_STREAM_END && m_state != Z_BUF_ERROR)
            throw std::runtime_error(message + std::to_string(m_state));
    }

    z_stream m_stream{};
    int m_state;
    const bool m_ofMembers;
    bool m_finished = false;   ///< Nothing more of a series of members is decoded.
    bool m_halfMagic = false;  ///< The first byte of a member was the last of its input.
};

}  // namespace

std::unique_ptr<IContentDecoder> ChooseContentDecoder(vek::ITracer* tracer, std::int32_t useContentDecoders,
                                                      vek::string_view_t encoding) {
    for (const Coding& coding : kCodings) {
        if (!vek::text::EqualsNoCase(encoding, coding.name))
            continue;
        if (useContentDecoders & coding.bit) {
            VEK_TRACE_INFO(tracer) << "Got " << coding.name << " content encoding";
            return std::make_unique<ZlibDecoder>(coding);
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
