#pragma once

#include <vek/service_locator.h>

#include <memory>

namespace wirehub::revocation {

/// Lets go of `owner` on a thread of the host's, without waiting. For a facade that is released by one of its own
/// callbacks: its teardown waits for the very thread that it would run on.
void ReleaseElsewhere(vek::IServiceLocator* locator, std::shared_ptr<void> owner) noexcept;

}  // namespace wirehub::revocation
