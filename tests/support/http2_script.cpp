#include "support/http2_script.h"

#include <algorithm>
#include <chrono>

#include <openssl/ssl.h>

namespace wirehub::test::h2 {
namespace {

constexpr std::size_t kFrameHeadSize = 9;
constexpr std::size_t kLargestFrame = 16384;  ///< Until the client allows more.
/// How long a scripted answer may go on: tens of MiB take some seconds under a sanitizer, with traces on.
constexpr std::chrono::seconds kLongestAnswer{30};

std::string Number(std::uint32_t value, int size = 4) {
    std::string bytes;
    while (size-- != 0)
        bytes += static_cast<char>(value >> (8 * size));
    return bytes;
}

std::uint32_t ParseNumber(std::string_view bytes) {
    std::uint32_t value = 0;
    for (const unsigned char byte : bytes)
        value = value << 8 | byte;
    return value;
}

/// A string literal without Huffman coding: its length in a prefix of 7 bits and the bytes that follow if need be.
std::string Literal(std::string_view text) {
    constexpr std::size_t kPrefixMax = 127;
    std::string bytes;
    std::size_t rest = text.size();
    if (rest < kPrefixMax) {
        bytes += static_cast<char>(rest);
    } else {
        bytes += static_cast<char>(kPrefixMax);
        for (rest -= kPrefixMax; rest >= 128; rest >>= 7)
            bytes += static_cast<char>(rest % 128 | 128);
        bytes += static_cast<char>(rest);
    }
    return bytes.append(text);
}

/// As literals that enter no table.
std::string Encode(const Fields& fields) {
    std::string block;
    for (const auto& [name, value] : fields)
        block += Number(0, 1) + Literal(name) + Literal(value);
    return block;
}

int SelectHttp2(SSL*, const unsigned char** name, unsigned char* size, const unsigned char*, unsigned, void*) {
    *name = reinterpret_cast<const unsigned char*>("h2");
    *size = 2;
    return SSL_TLSEXT_ERR_OK;
}

}  // namespace

HttpServerOptions ServerOptions(const PemFiles& tls) {
    return {.tls = tls,
            .configureTls = [](SSL_CTX* context) { SSL_CTX_set_alpn_select_cb(context, SelectHttp2, nullptr); }};
}

void Greet(HttpConnection& connection) {
    connection.ReadBytes(NGHTTP2_CLIENT_MAGIC_LEN);
    connection.Send(Frame(NGHTTP2_SETTINGS, 0, 0, {}));
}

std::uint32_t Expect(HttpConnection& connection, nghttp2_frame_type type) {
    for (;;) {
        const std::string head = connection.ReadBytes(kFrameHeadSize);
        if (head.size() < kFrameHeadSize)
            return 0;
        connection.ReadBytes(ParseNumber(head.substr(0, 3)));
        if (head[3] == type)
            return ParseNumber(head.substr(5));
    }
}

std::optional<std::uint32_t> AnswerWithBody(HttpConnection& connection, const Fields& head,
                                            std::optional<std::uint64_t> size, std::uint32_t openedForRequest) {
    // RFC 9113 section 6.9: what the client's SETTINGS and WINDOW_UPDATE frames allow.
    std::int64_t connectionWindow = NGHTTP2_INITIAL_WINDOW_SIZE;
    std::int64_t streamWindow = NGHTTP2_INITIAL_WINDOW_SIZE;
    std::uint32_t stream = 0;
    std::uint64_t unsent = size.value_or(UINT64_MAX);
    const std::string piece(kLargestFrame, 'x');
    for (const auto end = std::chrono::steady_clock::now() + kLongestAnswer; std::chrono::steady_clock::now() < end;) {
        const std::int64_t room = std::min({connectionWindow, streamWindow, std::int64_t{kLargestFrame}});
        if (stream != 0 && room > 0 && unsent != 0) {
            const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(room, unsent));
            unsent -= count;
            std::string frames;
            if (openedForRequest != 0 && static_cast<std::int64_t>(count) == streamWindow) {
                frames = WindowUpdate(0, openedForRequest) + WindowUpdate(stream, openedForRequest);
                openedForRequest = 0;
            }
            if (!connection.Send(frames + Data(stream, std::string_view(piece).substr(0, count), unsent == 0)))
                return {};
            connectionWindow -= static_cast<std::int64_t>(count);
            streamWindow -= static_cast<std::int64_t>(count);
            continue;
        }
        const std::string frameHead = connection.ReadBytes(kFrameHeadSize);
        if (frameHead.size() < kFrameHeadSize)
            return {};
        const std::string payload = connection.ReadBytes(ParseNumber(frameHead.substr(0, 3)));
        const std::uint32_t id = ParseNumber(frameHead.substr(5)) & 0x7fffffff;
        const auto type = static_cast<nghttp2_frame_type>(frameHead[3]);
        if (type == NGHTTP2_HEADERS && stream == 0) {
            stream = id;
            connection.Send(Headers(stream, head));
        } else if (type == NGHTTP2_RST_STREAM && id == stream && payload.size() == 4) {
            return ParseNumber(payload);
        } else if (type == NGHTTP2_WINDOW_UPDATE && payload.size() == 4 && (id == 0 || id == stream)) {
            (id == 0 ? connectionWindow : streamWindow) += ParseNumber(payload) & 0x7fffffff;
        } else if (type == NGHTTP2_SETTINGS && !(frameHead[4] & NGHTTP2_FLAG_ACK)) {
            // RFC 9113 section 6.5.3: the client holds to its old windows until its settings are acknowledged, and
            // the acknowledgement goes out before any DATA counted against the new ones.
            connection.Send(Frame(NGHTTP2_SETTINGS, NGHTTP2_FLAG_ACK, 0, {}));
            for (std::size_t at = 0; at + 6 <= payload.size(); at += 6) {
                if (ParseNumber(payload.substr(at, 2)) == NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE)
                    streamWindow += std::int64_t{ParseNumber(payload.substr(at + 2, 4))} - NGHTTP2_INITIAL_WINDOW_SIZE;
            }
        }
    }
    return {};
}

std::string Frame(nghttp2_frame_type type, std::uint8_t flags, std::uint32_t stream, std::string_view payload) {
    return Number(payload.size(), 3) + Number(type, 1) + Number(flags, 1) + Number(stream) + std::string(payload);
}

std::string Headers(std::uint32_t stream, const Fields& fields, bool endStream) {
    const std::string block = Encode(fields);
    std::string frames;
    for (std::size_t start = 0; start == 0 || start < block.size(); start += kLargestFrame) {
        const bool last = block.size() - start <= kLargestFrame;
        const std::uint8_t flags =
            (last ? NGHTTP2_FLAG_END_HEADERS : 0) | (start == 0 && endStream ? NGHTTP2_FLAG_END_STREAM : 0);
        frames += Frame(start == 0 ? NGHTTP2_HEADERS : NGHTTP2_CONTINUATION, flags, stream,
                        std::string_view(block).substr(start, kLargestFrame));
    }
    return frames;
}

std::string PushPromise(std::uint32_t stream, std::uint32_t promised, const Fields& fields) {
    return Frame(NGHTTP2_PUSH_PROMISE, NGHTTP2_FLAG_END_HEADERS, stream, Number(promised) + Encode(fields));
}

std::string Data(std::uint32_t stream, std::string_view bytes, bool endStream) {
    return Frame(NGHTTP2_DATA, endStream ? NGHTTP2_FLAG_END_STREAM : 0, stream, bytes);
}

std::string Reset(std::uint32_t stream, nghttp2_error_code error) {
    return Frame(NGHTTP2_RST_STREAM, 0, stream, Number(error));
}

std::string GoAway(std::uint32_t lastStream, nghttp2_error_code error) {
    return Frame(NGHTTP2_GOAWAY, 0, 0, Number(lastStream) + Number(error));
}

std::string WindowUpdate(std::uint32_t stream, std::uint32_t increment) {
    return Frame(NGHTTP2_WINDOW_UPDATE, 0, stream, Number(increment));
}

std::string Ok(std::uint32_t stream, std::string_view body) {
    return Headers(stream, {{":status", "200"}}) + Data(stream, body);
}

}  // namespace wirehub::test::h2
