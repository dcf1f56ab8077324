#pragma once

#include <vek/containers.h>

#include <optional>

namespace wirehub::sspi {

/// Negotiate takes Kerberos where it can be had, and NTLM otherwise.
enum class Package { kKerberos, kNtlm, kNegotiate };

struct PackageInfo {
    vek::string_view_t name;
    vek::string_view_t comment;
    std::uint32_t capabilities;  ///< 0x1 integrity, 0x2 privacy, 0x10 connections.
};

vek::string_view_t NameOf(Package package) noexcept;

/// Nothing when the package is not installed.
std::optional<PackageInfo> GetSecurityPackageInfo(Package package) noexcept;

}  // namespace wirehub::sspi
