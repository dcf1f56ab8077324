#pragma once

#include <nghttp2/nghttp2.h>

namespace wirehub::http::engine {

/// The allocator of nghttp2 sessions: the blocks of a session come and go with its streams on the client's I/O thread,
/// and the end of a read frees those of many streams at once, which the heap gives out and takes back one by one.
/// They go through the thread's cache of step frames, which keeps such a burst for the streams that follow.
nghttp2_mem* SessionMemory() noexcept;

/// Whether an allocation of this thread's sessions has failed since the last call: nghttp2 reports some such failures
/// as errors of their own, such as one of header compression.
bool TakeAllocationFailure() noexcept;

}  // namespace wirehub::http::engine
