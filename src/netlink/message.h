#pragma once

#include <vek/containers.h>

#include <cstring>
#include <optional>

struct nlmsghdr;

namespace wirehub::netlink {

/// The value at the start of `bytes`, or nothing when they are too few.
template <class T>
std::optional<T> ReadValue(vek::bytes_view_t bytes) noexcept {
    if (bytes.size() < sizeof(T))
        return std::nullopt;
    T value;
    std::memcpy(&value, bytes.data(), sizeof(T));
    return value;
}

/// A view of a run of attributes. It ends at the first one that is malformed.
class Attributes {
public:
    struct Attribute {
        std::uint16_t type;
        vek::bytes_view_t payload;
    };

    explicit Attributes(vek::bytes_view_t bytes = {});

    bool Has(std::uint16_t type) const noexcept;

    // An attribute that is missing reads as an empty one.
    vek::bytes_view_t Bytes(std::uint16_t type) const noexcept;
    vek::string_view_t Text(std::uint16_t type) const noexcept;
    Attributes Nested(std::uint16_t type) const { return Attributes(Bytes(type)); }

    template <class T>
    std::optional<T> Get(std::uint16_t type) const noexcept {
        return ReadValue<T>(Bytes(type));
    }

    auto begin() const noexcept { return m_attributes.begin(); }
    auto end() const noexcept { return m_attributes.end(); }

private:
    std::vector<Attribute> m_attributes;
};

/// A view of a message from the kernel: its family's fixed header, then attributes.
struct Message {
    vek::bytes_view_t payload;

    /// All zero when the message is too short.
    template <class Fixed>
    Fixed Header() const noexcept {
        return ReadValue<Fixed>(payload).value_or(Fixed{});
    }

    template <class Fixed>
    Attributes After() const {
        return Attributes(payload.subspan(std::min(payload.size(), sizeof(Fixed))));
    }
};

/// A message to the kernel.
class Request {
public:
    template <class Fixed>
    Request(std::uint16_t type, std::uint16_t flags, const Fixed& header)
        : Request(type, flags, &header, sizeof(header)) {}

    Request& Put(std::uint16_t type, vek::bytes_view_t payload = {});
    Request& Put(std::uint16_t type, std::uint32_t value);

    const nlmsghdr& Get() const noexcept { return *reinterpret_cast<const nlmsghdr*>(m_buffer); }

private:
    static constexpr std::size_t kCapacity = 256;

    Request(std::uint16_t type, std::uint16_t flags, const void* header, std::size_t size);

    alignas(std::uint32_t) char m_buffer[kCapacity] = {};
};

}  // namespace wirehub::netlink
