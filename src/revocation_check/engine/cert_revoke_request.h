#pragma once

#include <vek/cancellation.h>
#include <vek/implements.h>

#include "http/engine/http_client.h"
#include "revocation/status_query.h"
#include "revocation_check/error_report.h"
#include "revocation_check/running_checks.h"
#include "tasks/async.h"
#include "vek/sync/event.h"

namespace wirehub::revocation {

/// What the checks of one AsyncCertRevokeFacade share. It outlives their work.
struct EngineServices {
    vek::IServiceLocator* locator;
    ICertRevokeCache* cache;
    tasks::Scheduler& thread;
    const http::engine::HttpClient& client;
    RunningChecks& registry;
};

/// One check over the module's own HTTP stack: the staple, then each certificate from the root's down to the server's.
///
/// A certificate's OCSP responders are asked first, and its CRLs only when those have no answer; when the last URL of
/// either kind fails, so does the check. The staple is judged on the caller's thread, all else on the scheduler's.
class CertRevokeRequest final : public vek::Implements<vek::IRequestController> {
public:
    /// Throws for a chain that cannot be read, and when the policy demands a staple that is missing.
    CertRevokeRequest(const EngineServices& services, vek::ITracer* tracer, const CheckRequest& request,
                      std::optional<ProxySettings> proxySettings, const vek::CancellationToken& token);
    ~CertRevokeRequest() override;

    /// The request is in the registry until it has ended.
    pplx::task<Outcome> Start();

    vek::result_t Wait() override { return m_done.Wait(); }
    vek::result_t TimedWait(std::uint32_t milliseconds) override { return m_done.Wait(milliseconds); }
    vek::result_t Cancel() override;

private:
    enum class Method { kOcsp, kCrl };

    void RequireStaple() const;

    static tasks::Async<Outcome> Run(vek::objptr_t<CertRevokeRequest> self, Outcome stapled);
    tasks::Async<Outcome> CheckChain();
    tasks::Async<Outcome> CheckCurrentCertificateUrls();
    tasks::Async<Outcome> AskInTurn(Method method, const Urls& urls);
    tasks::Async<Outcome> TryToRequestCertStatus(Method method);
    tasks::Async<Outcome> Fetch(StatusQuery& query);
    http::engine::HttpRequestParameters MakeParameters(Download& download) const;
    bool SwitchToNextCertificate();
    void Finish(const Outcome& outcome) noexcept;

    const EngineServices m_services;
    const vek::objptr_t<vek::ITracer> m_tracer;
    const CertRevokeCheckContext m_context;
    const std::optional<ProxySettings> m_proxySettings;
    const CertRevokeHelper m_helper{m_services.locator, m_tracer.get(), m_services.cache};
    const vek::CancellationSource m_cancellation;
    ErrorReport m_errors{m_services.locator, m_tracer.get(), m_context};
    vek::Event m_done;

    std::size_t m_certificate = 0;
    vek::string_view_t m_url;
    vek::network::IpEndpoint m_lastEndpoint;
};

}  // namespace wirehub::revocation
