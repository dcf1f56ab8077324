#include "secure/sspi_framing.h"

#include <boost/endian/conversion.hpp>
#include <stdexcept>

#include "secure/session_base.h"

namespace wirehub::secure {
namespace {

constexpr std::uint32_t SspiHandshakeSignature = 0x7cf65bca;
constexpr std::uint32_t SspiEncryptedSignature = 0xbdf5a393;
constexpr std::uint32_t kDescriptorVersion = 0;
constexpr std::size_t kNumberSize = sizeof(std::uint32_t);
constexpr std::size_t kBufferHeaderSize = 2 * kNumberSize;
constexpr const char* kBodyTooShort = "from_bytes: buffer to small";

/// In the order of sspi::Package.
constexpr std::uint32_t kPackageIds[] = {0x7ed04f5e, 0xc5c886ca, 0x3fdfe67f};

std::optional<sspi::Package> PackageOf(std::uint32_t packageId) noexcept {
    const auto* found = std::ranges::find(kPackageIds, packageId);
    return found == std::end(kPackageIds) ? std::nullopt
                                          : std::optional(static_cast<sspi::Package>(found - kPackageIds));
}

void WriteNumber(vek::bytes_t& frame, std::uint32_t number) {
    frame.resize(frame.size() + kNumberSize);
    boost::endian::store_little_u32(&frame[frame.size() - kNumberSize], number);
}

std::uint32_t ReadNumber(vek::bytes_view_t& bytes) {
    if (bytes.size() < kNumberSize)
        throw std::out_of_range(kBodyTooShort);
    return boost::endian::load_little_u32(std::exchange(bytes, bytes.subspan(kNumberSize)).data());
}

void SerializeSecBufferDesc(vek::bytes_t& frame, std::initializer_list<SecBuffer> buffers) {
    WriteNumber(frame, kDescriptorVersion);
    WriteNumber(frame, buffers.size());
    for (const auto& [type, bytes] : buffers) {
        WriteNumber(frame, bytes.size());
        WriteNumber(frame, static_cast<std::uint32_t>(type));
        frame.insert(frame.end(), bytes.begin(), bytes.end());
    }
}

std::vector<SecBuffer> ParseSecBufferDesc(vek::bytes_view_t body) {
    ReadNumber(body);  // The version.
    const std::uint32_t count = ReadNumber(body);
    if (count > body.size() / kBufferHeaderSize)
        throw std::out_of_range(kBodyTooShort);

    std::vector<SecBuffer> buffers(count);
    for (SecBuffer& buffer : buffers) {
        const std::uint32_t size = ReadNumber(body);
        buffer.type = SecBufferType{ReadNumber(body)};
        if (size > body.size())
            throw vek::exception("security buffer size is greater than remaining data in packet");
        buffer.bytes = std::exchange(body, body.subspan(size)).first(size);
    }
    return buffers;
}

bool CheckHeader(vek::ITracer* tracer, std::uint32_t signature, std::uint32_t packageId) {
    if (signature == SspiEncryptedSignature) {
        return Holds(tracer, packageId == SspiEncryptedData, "packageId == detail::SspiEncryptedData",
                     ", wrong package for encrypted message - ", packageId);
    }
    return Holds(tracer, signature == SspiHandshakeSignature, "signature == SspiHandshakeSignature",
                 ", wrong SSPI message signature ", signature) &&
           Holds(tracer, packageId != SspiEncryptedData, "packageId != detail::SspiEncryptedData",
                 ", wrong package for encrypted handshake message - ", packageId) &&
           Holds(tracer, PackageOf(packageId).has_value(), "PackageOf(packageId)", ", unknown package - ", packageId);
}

}  // namespace

std::optional<vek::bytes_view_t> SspiMessage::Find(SecBufferType type) const noexcept {
    const auto found = std::ranges::find(buffers, type, &SecBuffer::type);
    return found == buffers.end() ? std::nullopt : std::optional(found->bytes);
}

std::uint32_t FramePackageId(sspi::Package package) noexcept {
    return kPackageIds[static_cast<std::size_t>(package)];
}

std::uint32_t WriteSspiMessage(ByteQueue& output, std::uint32_t packageId, std::initializer_list<SecBuffer> buffers) {
    if (std::ranges::all_of(buffers, [](const SecBuffer& buffer) { return buffer.bytes.empty(); }))
        return 0;
    std::uint64_t bodySize = 2 * kNumberSize;
    for (const SecBuffer& buffer : buffers)
        bodySize += kBufferHeaderSize + buffer.bytes.size();
    VEK_REQUIRE(std::in_range<std::uint32_t>(kSspiHeaderSize + bodySize), vek::kInvalidArgument,
                "the message is too long");

    vek::bytes_t frame;
    frame.reserve(kSspiHeaderSize + bodySize);
    WriteNumber(frame, packageId == SspiEncryptedData ? SspiEncryptedSignature : SspiHandshakeSignature);
    WriteNumber(frame, packageId);
    WriteNumber(frame, bodySize);
    SerializeSecBufferDesc(frame, buffers);
    output.Append(frame);
    return bodySize;
}

vek::result_t ReadSspiMessage(vek::ITracer* tracer, vek::bytes_view_t received, SspiMessage& message) {
    if (received.size() < kSspiHeaderSize) {
        VEK_TRACE_VERBOSE(tracer) << kTracePrefix << "data size is less than SSPI message header " << received.size();
        return kSecureInProgress;
    }
    const std::uint32_t signature = ReadNumber(received);
    message.packageId = ReadNumber(received);
    if (!CheckHeader(tracer, signature, message.packageId))
        return vek::kInvalidSignature;

    const std::uint32_t bodySize = ReadNumber(received);
    if (const auto package = PackageOf(message.packageId)) {
        VEK_TRACE_DEBUG(tracer) << kTracePrefix << "received SSPI handshake message header for package "
                                << sspi::NameOf(*package) << ", data size " << bodySize;
    } else {
        VEK_TRACE_VERBOSE(tracer) << kTracePrefix << "received SSPI message header, data size " << bodySize;
    }
    message.size = std::uint64_t{bodySize} + kSspiHeaderSize;
    if (received.size() < bodySize) {
        VEK_TRACE_VERBOSE(tracer) << kTracePrefix << "data size is less than SSPI message data size " << received.size()
                                  << " < " << bodySize << " - waiting";
        return kSecureInProgress;
    }
    message.buffers = ParseSecBufferDesc(received.first(bodySize));
    return vek::kOk;
}

}  // namespace wirehub::secure
