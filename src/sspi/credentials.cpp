/*
 * Acquires GSSAPI credentials for one side of an authentication and hands them to the owner that
 * releases them. Inbound and outbound requests share one path, which logs on with a password when
 * there is an identity and otherwise takes the default credentials. Negotiate needs a second call
 * that limits its offer, so success there takes both.
 */
#include "sspi/credentials.h"

#include "sspi/gss.h"
#include "vek/text/ascii.h"
#include "vek/text/utf.h"

namespace wirehub::sspi {
namespace {

/// "user@DOMAIN", the one form that both Kerberos and NTLM read.
vek::CompactString LogonName(const Identity& identity) {
    vek::CompactString name = vek::text::SecretToUtf8(identity.user);
    const std::size_t separator = identity.domain.empty() ? name.rfind('@') : name.size();
    if (!identity.domain.empty())
        name.append(1, '@').append(vek::text::SecretToUtf8(identity.domain));
    for (std::size_t i = separator; i < name.size(); ++i)
        name[i] = vek::text::ToUpperAscii(name[i]);
    return name;
}

Status LogOn(const Identity& identity, gss_OID_set mechanisms, gss_cred_id_t& handle) {
    gss::Name name;
    if (const Status status = gss::ImportName(LogonName(identity), GSS_C_NT_USER_NAME, name); status.Failed())
        return status;
    const vek::CompactString password = vek::text::SecretToUtf8(identity.password);
    // The buffer only points into password, which must therefore outlive the call below.
    gss_buffer_desc buffer = gss::View(vek::AsBytes(password));
    return gss::Call(gss_acquire_cred_with_password, name.get(), &buffer, GSS_C_INDEFINITE, mechanisms, GSS_C_INITIATE,
                     &handle, nullptr, nullptr);
}

}  // namespace

Status Credentials::AcquireInbound(Package package) {
    return Acquire(package, GSS_C_ACCEPT, nullptr);
}

Status Credentials::AcquireOutbound(Package package, const Identity* identity) {
    return Acquire(package, GSS_C_INITIATE, identity);
}

void Credentials::Release(gss_cred_id_t handle) noexcept {
    static_cast<void>(gss::Call(gss_release_cred, &handle));
}

Status Credentials::Acquire(Package package, int usage, const Identity* identity) {
    const gss::NtlmLeaksExpected leaks(package);
    gss_OID_set_desc mechanisms{1, gss::MechanismOf(package)};
    gss_cred_id_t handle = GSS_C_NO_CREDENTIAL;
    const Status status = identity ? LogOn(*identity, &mechanisms, handle)
                                   : gss::Call(gss_acquire_cred, GSS_C_NO_NAME, GSS_C_INDEFINITE, &mechanisms, usage,
                                               &handle, nullptr, nullptr);
    m_package = package;
    // Replaces the earlier handle even after a failure, so that a failed call does not leave old
    // credentials in use under the new package.
    m_handle.reset(handle);
    if (status.Failed() || package != Package::kNegotiate)
        return status;

    // Left alone, SPNEGO offers every mechanism that happens to be installed.
    gss_OID_desc offered[] = {*gss::MechanismOf(Package::kKerberos), *gss::MechanismOf(Package::kNtlm)};
    gss_OID_set_desc offer{std::size(offered), offered};
    return gss::Call(gss_set_neg_mechs, handle, &offer);
}

}  // namespace wirehub::sspi
