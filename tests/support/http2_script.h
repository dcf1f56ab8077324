#pragma once

#include "http/engine/http2/nghttp2_api.h"

#include "support/http_server.h"

/// HTTP/2 frame by frame, for the script of an HttpServer that must do what no real server would.
namespace wirehub::test::h2 {

using Fields = std::vector<std::pair<std::string, std::string>>;

/// TLS that selects "h2".
HttpServerOptions ServerOptions(const PemFiles& tls);

/// Reads the client's preface and sends empty SETTINGS.
void Greet(HttpConnection& connection);

/// Skips to the next frame of that type and gives its stream; 0 when the client has gone.
std::uint32_t Expect(HttpConnection& connection, nghttp2_frame_type type);

std::string Frame(nghttp2_frame_type type, std::uint8_t flags, std::uint32_t stream, std::string_view payload);

/// In CONTINUATION frames after the first where they do not fit in one.
std::string Headers(std::uint32_t stream, const Fields& fields, bool endStream = false);
std::string PushPromise(std::uint32_t stream, std::uint32_t promised, const Fields& fields);
std::string Data(std::uint32_t stream, std::string_view bytes, bool endStream = true);
std::string Reset(std::uint32_t stream, nghttp2_error_code error);
std::string GoAway(std::uint32_t lastStream, nghttp2_error_code error = NGHTTP2_NO_ERROR);
std::string WindowUpdate(std::uint32_t stream, std::uint32_t increment);

/// Answers the next request with `head` and `size` bytes of DATA ('x'), or DATA without end, within the windows that
/// the client opens, and reads on until the client resets the stream or goes, or for ten seconds. Gives the error code
/// of the client's reset. It opens no window for the request's body, except `openedForRequest` bytes of it with the
/// frame that fills the answer's window, so that the request can still go on when the answer has to wait. Call it after
/// Greet.
std::optional<std::uint32_t> AnswerWithBody(HttpConnection& connection, const Fields& head,
                                            std::optional<std::uint64_t> size = {}, std::uint32_t openedForRequest = 0);

/// A whole response with status 200.
std::string Ok(std::uint32_t stream, std::string_view body);

}  // namespace wirehub::test::h2
