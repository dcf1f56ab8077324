#pragma once

#include <vek/containers.h>

namespace wirehub::secure {

/// Whether a token of our own, bare or within SPNEGO, settles for less than NTLM's full protection of messages.
///
/// Nothing authenticates the flags that NTLM's two sides exchange, and the package takes what is left of them. Whoever
/// sits between the two could otherwise have them use 40-bit keys, or a CRC in place of a keyed signature.
bool SettlesForWeakNtlm(vek::bytes_view_t token) noexcept;

}  // namespace wirehub::secure
