#pragma once

#include <vek/remoting_security.h>
#include <vek/service_locator.h>
#include <vek/tracer.h>

#include "sspi/credentials.h"

// A failure here is thrown, and shows the package's status by its numbers only: its text may name the user.

namespace wirehub::secure {

sspi::Package ToPackage(vek::remoting::sspi_package package);

sspi::Credentials AcquireServerCredentials(vek::ITracer* tracer, sspi::Package package);

/// Those of the settings' user when a name and a password are given, and otherwise the current user's.
sspi::Credentials AcquireClientCredentials(vek::IServiceLocator* locator, vek::ITracer* tracer,
                                           const vek::remoting::SspiClientSecurity& settings);

/// Splits "DOMAIN\user" or "user@domain" at the first separator.
sspi::Identity SplitUserNameForIdentity(vek::wstring_view_t userName) noexcept;

}  // namespace wirehub::secure
