#pragma once

#include "http/engine/auth/impersonation_helper.h"
#include "http/engine/client_resources.h"
#include "tls/ssl_verification_context.h"
#include "vek/sync/locked_string_set.h"

namespace wirehub::http::engine {

/// A configuration, and the host's services that go with it: taken once, and then read by every request.
struct ClientServices {
    /// Throws for a configuration that cannot be served: see HttpClientBase.
    ClientServices(vek::IServiceLocator* serviceLocator, vek::ITracer* clientTracer,
                   const HttpTransportConfig& transportConfig, std::shared_ptr<ClientResources> clientResources);

    const vek::objptr_t<vek::ITracer> tracer;
    const vek::objptr_t<vek::IServiceLocator> locator;
    const std::shared_ptr<ClientResources> resources;
    const ConfigEx config;
    const ImpersonationHelper impersonation{tracer.get(), locator.get(), config.proxyImpersonationStrategy};

    // The host may lack any of these.
    vek::objptr_t<IAsyncDnsClient> dnsClient;
    vek::objptr_t<proxy_settings_provider::IProxySettingsProvider> proxyProvider;
    vek::objptr_t<IHttpsErrorSink> httpsErrorSink;
    tls::SslServices ssl;

    bool canTraceProtectedMessage = true;

    /// The hosts that the DNS client did not know and the system's resolver did.
    mutable vek::LockedStringSet fallbackHosts;

private:
    CheckPolicy ChooseRevocationPolicy() const;
    void TakeTlsServices();
};

}  // namespace wirehub::http::engine
