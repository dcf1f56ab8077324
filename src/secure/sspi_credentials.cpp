#include "secure/sspi_credentials.h"

#include <vek/memory_cryptor.h>

#include <boost/crc.hpp>

#include "secure/session_base.h"

namespace wirehub::secure {
namespace {

using vek::trace::Hex;

sspi::Credentials AcquireSspiCredentials(sspi::Package package, bool outbound,
                                         const sspi::Identity* identity = nullptr) {
    sspi::Credentials credentials;
    const sspi::Status status =
        outbound ? credentials.AcquireOutbound(package, identity) : credentials.AcquireInbound(package);
    VEK_CHECK(!status.Failed(), "cannot acquire ", sspi::NameOf(package),
              " credentials, SECURITY_STATUS: ", Hex(status.major), ", minor status ", Hex(status.minor));
    return credentials;
}

void TraceCreation(vek::ITracer* tracer, const char* role, sspi::Package package, const char* suffix = "") {
    const auto info = sspi::GetSecurityPackageInfo(package);
    VEK_CHECK(info, "the package ", sspi::NameOf(package), " is not installed");
    VEK_TRACE_DEBUG(tracer) << kTracePrefix << "created " << role << " SSPI session with package " << info->name
                            << " - " << info->comment << ", capabilities " << Hex(info->capabilities) << suffix;
}

vek::CompactString16 Reveal(vek::IMemoryCryptor& cryptor, vek::bytes_view_t encrypted) {
    vek::CompactString16 plain;
    if (!encrypted.empty())
        VEK_CHECK_RESULT(cryptor.Decrypt(plain, encrypted));
    return plain;
}

std::uint32_t Crc32(vek::bytes_view_t bytes) {
    boost::crc_32_type crc;
    crc.process_bytes(bytes.data(), bytes.size());
    return crc.checksum();
}

}  // namespace

sspi::Package ToPackage(vek::remoting::sspi_package package) {
    using enum vek::remoting::sspi_package;
    VEK_CHECK(package == Kerberos || package == NTLM || package == Negotiate, "unknown package ", package);
    return package == Kerberos ? sspi::Package::kKerberos
           : package == NTLM   ? sspi::Package::kNtlm
                               : sspi::Package::kNegotiate;
}

sspi::Credentials AcquireServerCredentials(vek::ITracer* tracer, sspi::Package package) {
    sspi::Credentials credentials = AcquireSspiCredentials(package, false);
    TraceCreation(tracer, "server", package);
    return credentials;
}

sspi::Credentials AcquireClientCredentials(vek::IServiceLocator* locator, vek::ITracer* tracer,
                                           const vek::remoting::SspiClientSecurity& settings) {
    const sspi::Package package = ToPackage(settings.package);
    vek::objptr_t<vek::IMemoryCryptor> cryptor;
    VEK_CHECK_RESULT(vek::GetInterface(locator, cryptor));
    const vek::CompactString16 userName = settings.credentials ? Reveal(*cryptor, settings.credentials->userName) : u"";
    const vek::CompactString16 password = userName.empty() ? u"" : Reveal(*cryptor, settings.credentials->password);
    if (!userName.empty())
        VEK_TRACE_DEBUG(tracer) << kTracePrefix << "user " << Hex(Crc32(vek::AsBytes(userName)));

    sspi::Identity identity = SplitUserNameForIdentity(userName);
    identity.password = password;
    sspi::Credentials credentials = AcquireSspiCredentials(package, true, password.empty() ? nullptr : &identity);
    TraceCreation(tracer, "client", package, userName.empty() ? "" : ", explicit credentials");
    return credentials;
}

sspi::Identity SplitUserNameForIdentity(vek::wstring_view_t userName) noexcept {
    const std::size_t separator = userName.find_first_of(u"@\\");
    if (separator == userName.npos)
        return {.user = userName};
    const vek::wstring_view_t before = userName.substr(0, separator);
    const vek::wstring_view_t after = userName.substr(separator + 1);
    return userName[separator] == u'@' ? sspi::Identity{.domain = after, .user = before}
                                       : sspi::Identity{.domain = before, .user = after};
}

}  // namespace wirehub::secure
