#pragma once

#include <vek/service_locator.h>
#include <wirehub/http_client_config.h>

#include "vek/trace/stream.h"

/// What the factories of both stacks do alike with a host's configuration.
namespace wirehub::http_client {

// Every older record becomes an HttpClientConfig before a client is made.
HttpClientConfig ToHttpClientConfig(const HttpClientConfigBase& config);
HttpClientConfig ToHttpClientConfig(const HttpClientConfig2& config);
HttpClientConfig ToHttpClientConfig(const TlsConfigOld& config);

/// The settings of CreateQvInfrastructureCompatibleHttpClient.
TlsConfigOld MakeInfrastructureTlsConfig();

/// Throws kInvalidArgument unless `oid` is empty or a DER object identifier. Needs a reference on the crypto loader.
void CheckCertificateOid(vek::ITracer* tracer, vek::bytes_view_t oid);

/// Throws kInvalidArgument for a strategy that is unknown, or that needs CA certificates when there are none.
void CheckServerAuthentication(vek::ITracer* tracer, const HttpClientConfigBase& config);

/// The DER roots of the host's ITestRootCertificateProvider; none when there is no provider or it fails.
vek::vector_t<vek::bytes_t> GetTestRootCertificates(vek::IServiceLocator* locator, vek::ITracer* tracer);

vek::trace::Stream& operator<<(vek::trace::Stream& stream, const HttpClientConfig& config) noexcept;

}  // namespace wirehub::http_client
