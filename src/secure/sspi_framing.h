#pragma once

#include <vek/tracer.h>

#include "secure/byte_queue.h"
#include "sspi/package.h"

// A frame is three 32-bit little-endian numbers (signature, package id, size of the body) and then the body: a version,
// a count of buffers, and for each buffer its size, its type and its bytes.

namespace wirehub::secure {

inline constexpr std::size_t kSspiHeaderSize = 12;

/// In place of a package id, marks a frame as an encrypted message.
inline constexpr std::uint32_t SspiEncryptedData = 0x5e6a4659;

enum class SecBufferType : std::uint32_t { kData = 1, kToken = 2 };

struct SecBuffer {
    SecBufferType type;
    vek::bytes_view_t bytes;
};

/// A frame as it was read. Its buffers are views of the received bytes.
struct SspiMessage {
    std::uint32_t packageId = 0;
    std::vector<SecBuffer> buffers;

    /// With the header. While the frame is incomplete, the number of bytes to wait for.
    std::uint64_t size = 0;

    /// The bytes of the first buffer of this type.
    std::optional<vek::bytes_view_t> Find(SecBufferType type) const noexcept;
};

std::uint32_t FramePackageId(sspi::Package package) noexcept;

/// Appends a whole frame and returns the size of its body; when every buffer is empty, nothing and 0.
std::uint32_t WriteSspiMessage(ByteQueue& output, std::uint32_t packageId, std::initializer_list<SecBuffer> buffers);

/// Reads the frame at the start of `received`. Gives kSecureInProgress until it is complete and kInvalidSignature for a
/// header that is not a frame's, and throws for a malformed body.
vek::result_t ReadSspiMessage(vek::ITracer* tracer, vek::bytes_view_t received, SspiMessage& message);

}  // namespace wirehub::secure
