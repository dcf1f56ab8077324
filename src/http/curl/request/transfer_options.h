#pragma once

#include "http/curl/request/request_parameters.h"
#include "http/curl/trace.h"

namespace wirehub::http_client {

/// Sets the options that are the same for every attempt of a request and need no callback: the HTTP version, the
/// method, the protocols, keep-alive and the time-outs. Throws for an unknown method and for a body of unknown size.
void ApplyTransferOptions(const RequestLog& log, CurlHandles& curl, const CurlRequestParameters& request);

}  // namespace wirehub::http_client
