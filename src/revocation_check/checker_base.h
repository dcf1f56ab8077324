/*
 * Leads the two shorter forms of a check to the full one, which a facade implements. The shortest
 * adds an empty staple, kCheckAll and the facade's own time; the next adds null settings and an
 * empty URL. Both are final, so a facade writes only the full form and GetCheckTime.
 */
#pragma once

#include <vek/implements.h>
#include <wirehub/revocation_cache.h>

#include "revocation/verdict.h"
#include "vek/error/check.h"
#include "vek/object/services.h"

namespace wirehub::revocation {

/// The base of a facade: the older interface is ICertificatesRevocationChecker2 with some of its inputs left empty.
template <class... MoreInterfaces>
class CheckerBase : public vek::Implements<certificate_revocation_checker::ICertificatesRevocationChecker,
                                           ICertificatesRevocationChecker2, MoreInterfaces...> {
public:
    using ICertificatesRevocationChecker2::CheckCertificatesRevocation;
    using MoreInterfaces::CheckCertificatesRevocation...;

    vek::result_t CheckCertificatesRevocation(DerChain chain, ICertificatesRevocationCheckerCallback* callback,
                                              vek::IRequestController** operation) final {
        return CheckCertificatesRevocation(chain, {}, kCheckAll, GetCheckTime(), callback, operation);
    }

    vek::result_t CheckCertificatesRevocation(DerChain chain, vek::bytes_view_t staple, CheckPolicy policy,
                                              vek::datetime::DateTime time,
                                              ICertificatesRevocationCheckerCallback* callback,
                                              vek::IRequestController** operation) final {
        // Called through the interface, so that only its overloads are candidates, whatever
        // MoreInterfaces bring in. The call is virtual and ends in the facade.
        ICertificatesRevocationChecker2& checker = *this;
        return checker.CheckCertificatesRevocation(nullptr, {}, chain, staple, policy, time, callback, operation);
    }

private:
    /// For a caller who names no time.
    virtual vek::datetime::DateTime GetCheckTime() const = 0;
};

// Throws when the lookup fails, so an object that needs the cache fails at construction and not at
// its first check.
inline vek::objptr_t<ICertRevokeCache> RequireCache(vek::IServiceLocator* locator) {
    vek::objptr_t<ICertRevokeCache> cache;
    VEK_CHECK_RESULT(vek::GetInterface(locator, cache), "Cant get ICertRevokeCache from SL");
    return cache;
}

}  // namespace wirehub::revocation
