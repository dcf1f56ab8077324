#pragma once

#include "platform/unique_handle.h"
#include "sspi/package.h"
#include "sspi/status.h"

struct gss_cred_id_struct;

namespace wirehub::sspi {

/// A user to log on as. The domain is also the Kerberos realm, in upper case.
struct Identity {
    vek::wstring_view_t domain;  ///< When empty, what follows the last "@" of the user, or else the default realm.
    vek::wstring_view_t user;
    vek::wstring_view_t password;
};

/// What one side of an authentication proves itself with. Empty until it has been acquired.
class Credentials {
public:
    /// A server's: the keytab (KRB5_KTNAME) for Kerberos, and winbind or NTLM_USER_FILE for NTLM.
    Status AcquireInbound(Package package);

    /// A client's. Without an identity they are the current user's: the ticket cache for Kerberos, and winbind or
    /// NTLM_USER_FILE for NTLM. With one, Kerberos asks the KDC at once, which blocks and fails for a wrong password.
    Status AcquireOutbound(Package package, const Identity* identity = nullptr);

    explicit operator bool() const noexcept { return m_handle != nullptr; }

private:
    friend class Context;

    static void Release(gss_cred_id_struct* handle) noexcept;

    Status Acquire(Package package, int usage, const Identity* identity);

    Package m_package{};
    platform::UniqueHandle<gss_cred_id_struct, Release> m_handle;
};

}  // namespace wirehub::sspi
