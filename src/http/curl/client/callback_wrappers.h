#pragma once

#include "http/curl/request/request_parameters.h"

namespace wirehub::http_client {

/// The completion handler that reports to a host's callback of any of the four kinds, in the records and with the
/// result codes of that kind. Null for a null callback.
template <class Callback>
vek::objptr_t<IHttpRequestCompletionHandler> WrapCallback(vek::ITracer* tracer, Callback* callback);

HttpResponseInfo MakeHttpResponseInfo(const RequestCompletion& completion);

}  // namespace wirehub::http_client
