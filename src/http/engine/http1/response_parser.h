#pragma once

#include <wirehub/http_types.h>

#include <memory>
#include <optional>

#include "vek/trace/tracer_ref.h"

namespace wirehub::http::engine {

/// Parses one HTTP/1.1 response, without any I/O and without copying its body.
class ResponseParser {
public:
    /// For the head, and for a chunk's header or the trailer.
    static constexpr std::uint32_t kHeaderLimit = 16536;

    struct Step {
        std::size_t used = 0;    ///< 0 asks for more input.
        vek::bytes_view_t body;  ///< A part of the input.
    };

    /// The answer to a HEAD has no body, whatever its headers say.
    ResponseParser(vek::TracerRef tracer, bool answersHead);
    ~ResponseParser();

    /// Parses from the front of `input`, never past the end of the head or of one piece of the body.
    /// Throws kUnexpected for a malformed or oversized message.
    Step Put(vek::bytes_view_t input);

    bool IsHeadDone() const noexcept;
    bool IsDone() const noexcept;

    // Once the head is done:

    std::uint16_t Status() const noexcept;
    HttpHeaders TakeHeaders() noexcept;
    std::optional<std::uint64_t> ContentLength() const noexcept;
    bool IsChunked() const noexcept;
    /// A coding of the message under its chunks, if any, which is undone whatever the request asked: "gzip" or
    /// "deflate". A message in a transfer coding that cannot be undone, or whose Transfer-Encoding the walk of both
    /// stacks refuses, has failed the head.
    vek::string_view_t TransferCoding() const noexcept;

    /// Only the end of the connection ends the body.
    bool NeedsEof() const noexcept;
    bool KeepsAlive() const noexcept;

private:
    class Beast;

    const vek::TracerRef m_tracer;
    const std::unique_ptr<Beast> m_beast;
    std::size_t m_headSize = 0;
};

}  // namespace wirehub::http::engine
