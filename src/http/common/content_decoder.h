#pragma once

#include <vek/containers.h>
#include <vek/tracer.h>

#include <memory>

namespace wirehub::http {

struct DecodeResult {
    std::size_t inputBytesProcessed = 0;
    std::size_t outputBytesProduced = 0;
    bool done = false;  ///< The compressed stream has ended; the decoder takes nothing more.
};

/// Undoes the content coding of one body.
class IContentDecoder {
public:
    virtual ~IContentDecoder() = default;

    /// When it has filled `output` it may hold more, which a call without input brings out.
    /// Throws std::runtime_error for damaged input.
    virtual DecodeResult Decompress(vek::bytes_view_t input, std::span<std::uint8_t> output) = 0;
};

/// The decoder for the value of a Content-Encoding header; null when the body is to be passed on as it is.
/// `useContentDecoders` has the bits of content_decoders.
std::unique_ptr<IContentDecoder> ChooseContentDecoder(vek::ITracer* tracer, std::int32_t useContentDecoders,
                                                      vek::string_view_t encoding);

/// The bits of content_decoders for the codings that an Accept-Encoding value names.
std::int32_t ContentDecodersFor(vek::string_view_t acceptEncoding) noexcept;

}  // namespace wirehub::http
