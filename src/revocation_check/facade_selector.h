/*
 * Forwards each call unchanged to the one checker that was chosen at construction, and returns its
 * result. The object adds no state of its own to a check, so callbacks and controllers are
 * entirely the chosen checker's affair.
 */
#pragma once

#include <vek/implements.h>
#include <wirehub/revocation.h>

#include "vek/object/services.h"

namespace wirehub::revocation {

/// Stands for the checker whose HTTP stack the host uses, as its IHttpClientFactory and the feature flags tell at
/// construction.
class CertRevokeFacadeSelector final
    : public vek::Implements<certificate_revocation_checker::ICertificatesRevocationChecker,
                             ICertificatesRevocationChecker2> {
public:
    // Throws when the host offers no HTTP client factory or the chosen facade cannot be created.
    explicit CertRevokeFacadeSelector(vek::IServiceLocator* locator);

    vek::result_t CheckCertificatesRevocation(DerChain chain, ICertificatesRevocationCheckerCallback* callback,
                                              vek::IRequestController** operation) override {
        return m_checker->CheckCertificatesRevocation(chain, callback, operation);
    }

    vek::result_t CheckCertificatesRevocation(DerChain chain, vek::bytes_view_t staple, CheckPolicy policy,
                                              vek::datetime::DateTime time,
                                              ICertificatesRevocationCheckerCallback* callback,
                                              vek::IRequestController** operation) override {
        return m_checker->CheckCertificatesRevocation(chain, staple, policy, time, callback, operation);
    }

    // This overload goes through the second interface, which the chosen facade therefore has to
    // implement as well.
    vek::result_t CheckCertificatesRevocation(const RevocationRequestSettings* settings, vek::string_view_t url,
                                              DerChain chain, vek::bytes_view_t staple, CheckPolicy policy,
                                              vek::datetime::DateTime time,
                                              ICertificatesRevocationCheckerCallback* callback,
                                              vek::IRequestController** operation) override {
        return m_checker2->CheckCertificatesRevocation(settings, url, chain, staple, policy, time, callback, operation);
    }

private:
    // Declared first because the choice of m_checker uses its tracer; being destroyed last, it
    // also outlasts the checker. The pointers are const, so a feature flag that changes later has
    // no effect on an existing selector.
    const vek::ServiceLocatorHolder m_host;
    const vek::objptr_t<certificate_revocation_checker::ICertificatesRevocationChecker> m_checker;
    const vek::objptr_t<ICertificatesRevocationChecker2> m_checker2;
};

}  // namespace wirehub::revocation
