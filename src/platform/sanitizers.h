#pragma once

namespace platform {

/// Whether AddressSanitizer watches this build. Memory kept for reuse is memory it sees as live, so a use after its
/// owner ended would read the next owner's bytes unnoticed: what would be kept for reuse goes back to the heap under
/// it.
#ifdef __SANITIZE_ADDRESS__
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif

#ifdef __SANITIZE_THREAD__
inline constexpr bool kThreadSanitizer = true;
#else
inline constexpr bool kThreadSanitizer = false;
#endif

}  // namespace platform
