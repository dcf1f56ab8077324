#pragma once

#include <vek/ip_address.h>
#include <wirehub/http_types.h>

#include "tasks/streams/streams.h"

namespace wirehub::http::engine {

/// An answer whose head has arrived.
struct HttpResponse {
    HttpHeaders headers;
    std::uint16_t statusCode = 0;

    /// The body, as it arrives. A failure of the transfer fails the reads with the request's result code. The request
    /// waits for a reader that is behind; once every copy of the stream is gone, it reads on and drops the rest.
    streams::basic_istream body;

    vek::network::IpEndpoint serverEndpoint;  ///< Empty through a proxy.
    vek::string_t redirectUrl;                ///< The location of a redirect that was not followed, or empty.
    vek::string_t effectiveUrl;
};

using HttpResponsePtr = std::shared_ptr<const HttpResponse>;

}  // namespace wirehub::http::engine
