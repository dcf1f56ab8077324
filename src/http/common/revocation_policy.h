#pragma once

#include <vek/service_locator.h>
#include <vek/tracer.h>
#include <wirehub/http_callbacks.h>

namespace wirehub::http {

/// The policy of a client that has none of its own: the feature flag's, narrowed by `hostPolicy` unless that is null.
CheckPolicy GetFinalRevocationCheckPolicy(vek::IServiceLocator* locator, vek::ITracer* tracer,
                                          http_client::kostyl::ICertificateVerificationPolicy* hostPolicy);

}  // namespace wirehub::http
