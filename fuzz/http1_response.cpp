/*
 * Plays the input as an HTTP/1 answer that arrives piece by piece, and passes what the parser
 * yields on to the header and content decoders. The first byte picks the piece size and whether
 * the answer is to a HEAD request. Besides crashes, it looks for a parser that claims more bytes
 * than it was given and a decoder that stands still.
 */
#include <algorithm>
#include <array>

#include "fuzz.h"
#include "http/common/content_decoder.h"
#include "http/common/headers.h"
#include "http/engine/auth/auth_schemes.h"
#include "http/engine/http1/response_parser.h"
#include "vek/text/ascii.h"

namespace wirehub::fuzz {
namespace {

using namespace http;
using namespace http::engine;

void Decode(std::unique_ptr<IContentDecoder>& decoder, vek::bytes_view_t body) {
    std::array<std::uint8_t, 4096> output;
    for (bool more = !body.empty(); decoder && more;) {
        const DecodeResult step = decoder->Decompress(body, output);
        // A step that has input but neither takes nor gives a byte would repeat forever.
        Require(step.done || body.empty() || step.inputBytesProcessed + step.outputBytesProduced != 0);
        body = body.subspan(step.inputBytesProcessed);
        // A full output buffer may mean that more is waiting, so the decoder is called again even
        // with no input left.
        more = !body.empty() || step.outputBytesProduced == output.size();
        // Ends this loop, and makes later calls ignore whatever follows the end of the encoded
        // content.
        if (step.done)
            decoder.reset();
    }
}

/// Reads the login challenges as the server and proxy stages do.
void ReadChallenges(const HttpHeaders& headers) {
    (void)ParseProxyAuthenticateSchemes(UINT32_MAX, headers);
    for (const vek::string_view_t name : {http::header::kWwwAuthenticate, http::header::kProxyAuthenticate}) {
        for (const bool negotiate : {false, true})
            (void)FindAuthenticateToken(headers, name, negotiate);
    }
}

/// Feeds the answer as it would arrive in segments of the given size.
void Receive(vek::bytes_view_t answer, std::size_t segment, bool answersHead) {
    ResponseParser parser(vek::TracerRef(Tracer()), answersHead);
    std::unique_ptr<IContentDecoder> decoder;
    // Counts the bytes at the front of the answer that have arrived but are not yet used; the
    // first pass has none and only lets the first segment in.
    for (std::size_t arrived = 0; !parser.IsDone();) {
        const bool inHead = !parser.IsHeadDone();
        const ResponseParser::Step step = arrived != 0 ? parser.Put(answer.first(arrived)) : ResponseParser::Step{};
        Require(step.used <= arrived);
        // True in a single pass, the one that completes the head. The decoder must be chosen here,
        // because the same step may already carry body bytes.
        if (inHead && parser.IsHeadDone()) {
            const HttpHeaders headers = parser.TakeHeaders();
            for (const HttpHeaderItem& header : headers) {
                if (vek::text::EqualsNoCase(header.name, "Content-Encoding"))
                    decoder = ChooseContentDecoder(Tracer(), content_decoders::kAll, header.value);
            }
            ReadChallenges(headers);
        }
        Decode(decoder, step.body);

        // Everything has arrived and the parser wants more: the answer is cut short, and another
        // pass would change nothing.
        if (step.used == 0 && arrived == answer.size())
            return;
        answer = answer.subspan(step.used);
        // More arrives only when the parser is stuck. With segments of 10, an unused 10 grows to
        // 20; if 15 of those are used, the remaining 5 are offered again first.
        arrived = step.used != 0 ? arrived - step.used : std::min(arrived + segment, answer.size());
    }
}

}  // namespace

void Run(vek::bytes_view_t input) {
    const std::uint8_t mode = TakeByte(input);
    // A mode of 7 gives segments of 1 + 3 * 3 = 10 bytes and a HEAD request; the added 1 keeps a
    // segment from being empty.
    Tolerate([&] { Receive(input, 1 + (mode >> 1) * (mode >> 1), (mode & 1) != 0); });
}

}  // namespace wirehub::fuzz
