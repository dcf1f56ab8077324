#pragma once

#include <vek/implements.h>
#include <wirehub/http_client.h>

#include "http/curl/client/cert_revocation.h"
#include "revocation_check/curl/chain_walk.h"
#include "revocation_check/error_report.h"
#include "revocation_check/running_checks.h"
#include "vek/sync/event.h"

namespace wirehub::revocation {

/// What the checks of one CertRevokeFacade share. It outlives their work.
struct CurlServices {
    vek::IServiceLocator* locator;
    ICertRevokeCache* cache;
    http_client::IHttpClientCertRevocation& client;
    RunningChecks& registry;
};

/// One check over the curl-based client. At most one question is open, and the walk belongs to the thread that brings
/// its answer: the caller's, or one of the client's. No lock is held while the client or the caller is called.
class RequestContext final : public vek::Implements<vek::IRequestController, http_client::IExtendedRequestInfoHandler,
                                                    http_client::IRevokationRequestCallback> {
public:
    /// Throws for a chain that cannot be read.
    RequestContext(const CurlServices& services, vek::ITracer* tracer, const CheckRequest& request,
                   RevocationRequestSettings settings, ICertificatesRevocationCheckerCallback* callback);
    ~RequestContext() override;

    /// The context is in the registry until it has ended, which may be before this returns.
    void Start();

    /// Whether this thread is telling a caller or the error sink of the end of any check.
    static bool IsCallingBack() noexcept;

    vek::result_t Wait() override;
    vek::result_t TimedWait(std::uint32_t milliseconds) override;
    vek::result_t Cancel() override;

    void OnExtendedRequestInfo(const ConnectionInfo& connection) override;
    void OnRevokationRequestCompleted(CertRevokeStatus status) override;
    void OnRevokationRequestFailed(vek::result_t result) override;

private:
    void Run() noexcept;
    bool ProcessState();
    void MakeAsyncRequest(const vek::string_t& url);
    void OnAnswer(const Outcome& answer, vek::result_t errorToReport) noexcept;
    bool Advance();
    void Finish(const Outcome& outcome) noexcept;
    void CallBack(const Outcome& outcome);

    const CurlServices m_services;
    const vek::objptr_t<vek::ITracer> m_tracer;
    const RevocationRequestSettings m_settings;
    const CertRevokeCheckContext m_context;
    vek::objptr_t<ICertificatesRevocationCheckerCallback> m_callback;
    ChainWalk m_walk{m_tracer.get(), m_context};
    ErrorReport m_errors{m_services.locator, m_tracer.get(), m_context, "cert_revoke_facade_unknown_url"};
    vek::string_t m_pkiHost;
    vek::network::IpEndpoint m_pkiEndpoint;
    std::atomic<bool> m_finished = false;
    vek::Event m_endOfWork;

    std::mutex m_mutex;
    bool m_stopped = false;
    std::size_t m_answers = 0;
    vek::objptr_t<vek::IRequestController> m_download;
};

}  // namespace wirehub::revocation
