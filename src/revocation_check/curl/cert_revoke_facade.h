#pragma once

#include <wirehub/trusted_time.h>

#include "revocation_check/checker_base.h"

namespace wirehub::revocation {

/// The checker that downloads through curl-based clients of its own. A check that needs no download ends before its
/// call returns. The last release cancels the checks that are left and, unless it happens in a callback, waits for
/// them.
class CertRevokeFacade final : public CheckerBase<> {
public:
    explicit CertRevokeFacade(vek::IServiceLocator* locator);
    ~CertRevokeFacade() override;

    using CheckerBase::CheckCertificatesRevocation;

    vek::result_t CheckCertificatesRevocation(const RevocationRequestSettings* settings, vek::string_view_t url,
                                              DerChain chain, vek::bytes_view_t staple, CheckPolicy policy,
                                              vek::datetime::DateTime time,
                                              ICertificatesRevocationCheckerCallback* callback,
                                              vek::IRequestController** operation) override;

private:
    class Downloads;

    vek::datetime::DateTime GetCheckTime() const override;

    const vek::ServiceLocatorHolder m_host;
    const vek::objptr_t<vek::ITracer> m_tracer;
    const vek::objptr_t<ITrustedTimeProvider> m_trustedTime;
    std::shared_ptr<Downloads> m_downloads;
};

}  // namespace wirehub::revocation
