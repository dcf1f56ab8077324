#pragma once

#include <vek/containers.h>
#include <vek/object.h>

namespace wirehub {

/// A session cache that the host can share between clients through its service locator.
inline constexpr vek::clsid_t kSslSessionCacheClassId = 0x0c2ad33a;

/// Keeps one TLS session for each server, so that a later connection can resume it. Called from any thread.
/// The bytes are opaque and hold the session's keys.
struct ISslSessionCache : vek::Interface<0x7604c479> {
    /// A lifetime of 0 is the longest that the cache allows.
    virtual vek::result_t StoreSession(vek::string_view_t host, std::uint16_t port, const std::uint32_t& lifetimeMs,
                                       vek::bytes_view_t session) = 0;

    /// vek::kNotFound when there is no session or it has expired.
    virtual vek::result_t GetSession(vek::string_view_t host, std::uint16_t port, vek::bytes_t& session) = 0;
};

struct SslSessionCacheSettings {
    std::uint32_t sessionCacheMaxSize = 1000;

    /// Milliseconds.
    std::uint32_t sessionCacheMaxTimeout = 86'400'000;
};

/// Changes the limits of a new cache.
struct ISslSessionCacheConstruct : vek::Interface<0x53dc2ec2> {
    virtual vek::result_t Construct(const SslSessionCacheSettings& settings) = 0;
};

}  // namespace wirehub
