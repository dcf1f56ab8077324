#pragma once

#include "http/common/content_decoder.h"
#include "http/engine/transport/http_transport.h"

namespace wirehub::http::engine {

/// Takes a response body from a transport to the response buffer: decodes it, counts its progress, and holds the
/// transport back while the reader is behind, so that memory stays bounded however far the body inflates.
class BodySink {
public:
    /// `contentEncoding` is the value of the response's header, and `transferCoding` a coding of the message that is
    /// undone whatever the request asked, if any. Throws when both are to be undone. The context is borrowed.
    BodySink(const TransportContext& context, vek::string_view_t contentEncoding,
             vek::string_view_t transferCoding = {});

    tasks::Async<> Write(vek::bytes_view_t piece);

    /// At the end of the body. Throws when it has ended in the middle of its compressed stream.
    void Finish() const;

private:
    static std::unique_ptr<IContentDecoder> ChooseDecoder(const TransportContext& context,
                                                          vek::string_view_t contentEncoding,
                                                          vek::string_view_t transferCoding);
    tasks::Async<> Decode(vek::bytes_view_t input);
    tasks::Async<> WaitForReader();

    const TransportContext& m_context;
    const std::unique_ptr<IContentDecoder> m_decoder;
    std::vector<std::uint8_t> m_output;
    bool m_insideStream = false;
};

}  // namespace wirehub::http::engine
