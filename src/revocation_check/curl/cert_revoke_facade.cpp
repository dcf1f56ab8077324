/*
 * Runs revocation checks over HTTP clients that the checks of one facade share. Each call takes
 * its services from Downloads, builds a RequestContext, starts it and hands it out as the
 * operation. Downloads also holds the registry of running checks, and its destructor cancels them
 * and waits for them. That wait must not happen inside a callback, so the facade's destructor then
 * has Downloads released elsewhere.
 */
#include "revocation_check/curl/cert_revoke_facade.h"

#include <wirehub/http_client_factory.h>

#include "http/service/class_table.h"
#include "revocation/trace_tag.h"
#include "revocation_check/curl/request_context.h"
#include "revocation_check/release_elsewhere.h"
#include "vek/datetime/date_time.h"
#include "vek/error/guard.h"
#include "vek/trace/prefixed_tracer.h"
#include "vek/trace/trace.h"

namespace wirehub::revocation {

using http_client::IHttpClientCertRevocation;
using http_client::IHttpClientFactory;

/// The clients and the checks that use them. Never destroyed inside a callback.
class CertRevokeFacade::Downloads {
public:
    explicit Downloads(vek::IServiceLocator* locator)
        : m_locator(locator),
          m_cache(RequireCache(locator)),
          m_factory(
              http_client::CreateInstance<IHttpClientFactory>(locator, kAdvancedHttpClientFactoryForUpdaterClassId)) {}

    // Runs before any member is destroyed, because running checks were given the registry and a
    // client. Waiting inside a check's own callback would be waiting for itself.
    ~Downloads() {
        for (const auto& check : m_registry.TakeAll()) {
            check->Cancel();
            check->Wait();
        }
    }

    CurlServices ServicesFor(std::uint32_t impersonationStrategy) {
        return {m_locator.get(), m_cache.get(), GetHttpClient(impersonationStrategy), m_registry};
    }

private:
    IHttpClientCertRevocation& GetHttpClient(std::uint32_t impersonationStrategy) {
        // There are two slots: 0 and 1 pass, 2 throws kInvalidArgument.
        VEK_REQUIRE(impersonationStrategy < m_clients.size(), vek::kInvalidArgument);
        // Held while a client is made, so that two checks arriving together with one strategy
        // share a single client. The returned reference outlives the lock, because a filled slot
        // is never replaced.
        const std::lock_guard lock(m_mutex);
        auto& client = m_clients[impersonationStrategy];
        if (!client) {
            // What is downloaded is signed, so it does not matter who serves it.
            http_client::HttpClientConfigBase config;
            config.checkCertificateRevocation = true;
            config.serverAuthenticationStrategy = ServerAuthenticationStrategy::kDontUseCaCertificates;
            config.impersonationStrategy = static_cast<http_client::ImpersonationStrategy>(impersonationStrategy);
            vek::objptr_t<http_client::IHttpClientAsync> made;
            VEK_CHECK_RESULT(m_factory->CreateHttpClient(config, made.put()));
            // Reached only after the creation has succeeded; a failure throws, leaves the slot
            // empty, and the next call tries again.
            client = vek::query_interface_cast<IHttpClientCertRevocation>(made.get());
        }
        return *client;
    }

    // Members are destroyed in reverse order: the clients go first, then the factory, the
    // registry, the cache and the locator.
    const vek::objptr_t<vek::IServiceLocator> m_locator;
    const vek::objptr_t<ICertRevokeCache> m_cache;
    RunningChecks m_registry;
    const vek::objptr_t<IHttpClientFactory> m_factory;
    std::mutex m_mutex;
    std::array<vek::objptr_t<IHttpClientCertRevocation>, 2> m_clients;
};

// The trusted time provider is optional. The cache is not: without it Downloads throws and no
// facade is made.
CertRevokeFacade::CertRevokeFacade(vek::IServiceLocator* locator)
    : m_host(locator),
      m_tracer(vek::MakePrefixedTracer(m_host.Tracer(), "httpcli\tcert_revoke")),
      m_trustedTime(vek::TryGetInterface<ITrustedTimeProvider>(locator)),
      m_downloads(std::make_shared<Downloads>(locator)) {
    VEK_TRACE_INFO(m_tracer) << kHttpClientTag << "CertRevokeFacade " << this;
    VEK_TRACE_INFO(m_tracer) << "Trusted time provider is " << (m_trustedTime ? "" : "not ") << "available";
}

CertRevokeFacade::~CertRevokeFacade() {
    VEK_TRACE_INFO(m_tracer) << kHttpClientTag << "~CertRevokeFacade " << this << " {";
    if (RequestContext::IsCallingBack())
        ReleaseElsewhere(m_host.Locator(), std::move(m_downloads));
    // Outside a callback this destroys Downloads here, so the closing trace comes only after the
    // running checks have ended.
    m_downloads.reset();
    VEK_TRACE_INFO(m_tracer) << kHttpClientTag << "~CertRevokeFacade " << this << " }";
}

vek::result_t CertRevokeFacade::CheckCertificatesRevocation(const RevocationRequestSettings* settings,
                                                            vek::string_view_t url, DerChain chain,
                                                            vek::bytes_view_t staple, CheckPolicy policy,
                                                            vek::datetime::DateTime time,
                                                            ICertificatesRevocationCheckerCallback* callback,
                                                            vek::IRequestController** operation) {
    // The callback may release the caller's reference before this returns.
    const vek::objptr_t<CertRevokeFacade> self(this);
    return vek::Guard(m_tracer, [&] {
        VEK_TRACE_INFO(m_tracer) << "->CheckCertificatesRevocation : " << chain.size();
        VEK_REQUIRE(callback, vek::kInvalidArgument);
        // The context gets its own copy of the settings, since the check can go on after the
        // caller's have gone.
        RevocationRequestSettings copy = settings ? *settings : RevocationRequestSettings();
        // Comes before the context is made, so that an impersonation strategy out of range fails
        // before any check exists.
        const CurlServices services = m_downloads->ServicesFor(copy.impersonationStrategy);
        auto context = vek::MakeObject<RequestContext>(
            services, m_tracer.get(), CheckRequest{url, chain, staple, policy, time}, std::move(copy), callback);
        context->Start();
        // Set only after Start has returned, so on failure *operation is left untouched, and a
        // callback may come before it is set. detach passes the reference to the caller.
        if (operation)
            *operation = context.detach();
    });
}

// Without a provider, or when the provider fails, the system clock decides, so a caller who names
// no time still gets one.
vek::datetime::DateTime CertRevokeFacade::GetCheckTime() const {
    vek::datetime::DateTime time;
    if (!m_trustedTime || vek::Failed(m_trustedTime->GetTrustedTime(time)))
        return vek::datetime::GetSystemTimeAsFileTime();
    VEK_TRACE_INFO(m_tracer) << " Using trusted time " << time;
    return time;
}

}  // namespace wirehub::revocation
