#pragma once

#include "revocation_check/checker_base.h"
#include "tls/revocation_checker.h"

namespace wirehub::revocation {

class AsyncCertRevokeFacadeImpl;

/// The checker that downloads through the module's own HTTP stack, on a thread of its own, "certrev", where it also
/// calls back. Its last release cancels the checks that are left and, unless it happens on that thread, waits for them.
class AsyncCertRevokeFacade final : public CheckerBase<tls::ICertificatesRevocationChecker> {
public:
    explicit AsyncCertRevokeFacade(vek::IServiceLocator* locator);
    ~AsyncCertRevokeFacade() override;

    using CheckerBase::CheckCertificatesRevocation;

    /// A policy of two methods stands for all three.
    vek::result_t CheckCertificatesRevocation(const RevocationRequestSettings* settings, vek::string_view_t url,
                                              DerChain chain, vek::bytes_view_t staple, CheckPolicy policy,
                                              vek::datetime::DateTime time,
                                              ICertificatesRevocationCheckerCallback* callback,
                                              vek::IRequestController** operation) override;

    pplx::task<CertRevokeStatus> CheckCertificatesRevocation(CheckPolicy policy,
                                                             const std::optional<ProxySettings>* proxySettings,
                                                             const vek::CancellationToken& token, vek::ITracer* tracer,
                                                             vek::string_view_t url, DerChain chain,
                                                             vek::bytes_view_t staple,
                                                             vek::datetime::DateTime time) override;

private:
    vek::datetime::DateTime GetCheckTime() const override;

    const vek::ServiceLocatorHolder m_host;
    std::shared_ptr<AsyncCertRevokeFacadeImpl> m_impl;
};

}  // namespace wirehub::revocation
