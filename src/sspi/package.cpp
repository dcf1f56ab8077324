/*
 * Describes the packages in one constant table, indexed by the value of Package, from which names,
 * descriptions and GSSAPI mechanisms are all read. Only the question whether a package is
 * installed goes to the library.
 */
#include "sspi/package.h"

#include "sspi/gss.h"

namespace wirehub::sspi {
namespace {

// 0x1 + 0x2 + 0x10: integrity, privacy and connections.
constexpr std::uint32_t kCapabilities = 0x13;

struct Description {
    PackageInfo info;
    gss_OID_desc mechanism;
};

template <std::size_t Size>
constexpr gss_OID_desc Oid(const char (&encoding)[Size]) noexcept {
    // The literal's closing zero is not part of the identifier: nine bytes make Size 10 and length
    // 9.
    return {Size - 1, const_cast<char*>(encoding)};
}

/// In the order of Package.
constexpr Description kPackages[] = {
    {{"Kerberos", "Kerberos 5", kCapabilities}, Oid("\x2a\x86\x48\x86\xf7\x12\x01\x02\x02")},
    {{"NTLM", "NTLM Security Support Provider", kCapabilities}, Oid("\x2b\x06\x01\x04\x01\x82\x37\x02\x02\x0a")},
    {{"Negotiate", "SPNEGO over Kerberos and NTLM", kCapabilities}, Oid("\x2b\x06\x01\x05\x05\x02")},
};

const Description& Describe(Package package) noexcept {
    return kPackages[static_cast<std::size_t>(package)];
}

}  // namespace

gss_OID gss::MechanismOf(Package package) noexcept {
    // The library's type is not const, but the table is: nobody may write through this pointer.
    return const_cast<gss_OID>(&Describe(package).mechanism);
}

vek::string_view_t NameOf(Package package) noexcept {
    return Describe(package).info.name;
}

std::optional<PackageInfo> GetSecurityPackageInfo(Package package) noexcept {
    gss_OID_set installed = GSS_C_NO_OID_SET;
    int present = 0;
    if (!gss::Call(gss_indicate_mechs, &installed).Failed())
        static_cast<void>(gss::Call(gss_test_oid_set_member, gss::MechanismOf(package), installed, &present));
    // Reached after a failure too, when present is still 0.
    static_cast<void>(gss::Call(gss_release_oid_set, &installed));
    return present ? std::optional(Describe(package).info) : std::nullopt;
}

}  // namespace wirehub::sspi
