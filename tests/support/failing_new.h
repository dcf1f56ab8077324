#pragma once

#include <cstddef>
#include <cstdint>

namespace wirehub::test {

/// Makes operator new on the calling thread fail once, after `successes` more allocations; SIZE_MAX fails none.
/// Returns whether the failure that was set before is still to come.
bool FailNewAfter(std::size_t successes) noexcept;

}  // namespace wirehub::test
