#pragma once

#include <vek/containers.h>

#include <array>

#include "crypto/handles.h"

namespace wirehub::tls {

using Digest = std::array<std::uint8_t, 32>;

/// Sums up a row of values, so that two rows can be compared by their digests.
class Fingerprint {
public:
    Fingerprint();

    /// Takes numbers, enumerations, and contiguous ranges of them.
    template <class... Values>
    Fingerprint& Add(const Values&... values) {
        (AddOne(values), ...);
        return *this;
    }

    Digest Finish();

private:
    template <class T>
    void AddOne(const T& value) {
        if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
            AddBytes(&value, sizeof value);
        } else {
            static_assert(std::is_integral_v<std::ranges::range_value_t<T>>);
            AddOne(std::size(value));
            AddBytes(std::data(value), std::size(value) * sizeof(*std::data(value)));
        }
    }

    void AddBytes(const void* data, std::size_t size);

    const platform::UniqueHandle<EVP_MD_CTX, EVP_MD_CTX_free> m_context{EVP_MD_CTX_new()};
};

/// A digest that equals no other. It stands for what has no value to compare, such as a callback of the host.
Digest MakeUniqueDigest();

}  // namespace wirehub::tls
