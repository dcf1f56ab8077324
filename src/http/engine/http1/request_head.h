#pragma once

#include <vek/secret.h>

#include "http/engine/transport/http_transport.h"

namespace wirehub::http::engine {

/// Whom a request line addresses.
enum class RequestForm {
    kOrigin,   ///< The server, directly or through a tunnel.
    kProxy,    ///< A proxy that is to forward the request.
    kConnect,  ///< A proxy that is to open a tunnel to the URL's host and port.
};

/// The head of an HTTP/1.1 request, ready for the wire.
struct RequestHead {
    vek::CompactString text;  ///< It may hold logins.
    std::uint64_t contentLength = 0;
    bool expectsContinue = false;
};

/// The caller's headers replace the defaults and each other by name. Throws kInvalidArgument for a body of unknown
/// size, for a line break in a header, and for a Content-Length or Transfer-Encoding that does not frame the body as it
/// will be sent; kUnexpected for an unknown method.
RequestHead MakeRequestHead(vek::TracerRef tracer, const RequestUrl& url, const HttpRequestParameters& parameters,
                            RequestForm form);

}  // namespace wirehub::http::engine
