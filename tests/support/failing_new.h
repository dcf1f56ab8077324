#pragma once

#include <cstddef>
#include <cstdint>

namespace wirehub::test {

/// Makes operator new on the calling thread fail once, after `successes` more allocations; SIZE_MAX fails none.
/// Returns whether the failure that was set before is still to come.
bool FailNewAfter(std::size_t successes) noexcept;

/// Makes operator new fail once, on whichever thread makes the call after `successes` more, counted over every thread;
/// SIZE_MAX fails none. Returns how many calls were counted since the last such call, which makes the count start.
std::size_t FailAnyNewAfter(std::size_t successes) noexcept;

}  // namespace wirehub::test
