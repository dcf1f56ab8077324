#pragma once

#include <vek/containers.h>
#include <vek/date_time.h>
#include <vek/request_controller.h>
#include <wirehub/dns_client.h>
#include <wirehub/proxy_settings.h>

#include <optional>

namespace wirehub {

/// The checker that downloads through the module's own HTTP stack.
inline constexpr vek::clsid_t kAsyncCertRevokeFacadeClassId = 0x75e7ef2f;

/// The checker that downloads through libcurl. Like any curl-based client, it needs the host's ISslSessionCache.
inline constexpr vek::clsid_t kCertRevokeFacadeClassId = 0x9980c789;

/// The one of the two that suits the host's HTTP client factory.
inline constexpr vek::clsid_t kCertRevokeFacadeSelectorClassId = 0x9b0a591c;

/// The cache that every checker expects to find in the service locator.
inline constexpr vek::clsid_t kCertRevokeCacheClassId = 0x20658302;

/// The interface under which the engine looks for kAsyncCertRevokeFacadeClassId's object in the service locator.
inline constexpr vek::iid_t kEngineRevocationCheckerIid = 0x628993f2;

enum class CertRevokeStatus : std::uint32_t { kGood = 0, kRevoked = 1, kUnknown = 2 };

/// The methods by which a check may learn a certificate's status: a set of the bits below.
using CheckPolicy = std::uint32_t;

inline constexpr CheckPolicy kCheckOcsp = 1;
inline constexpr CheckPolicy kCheckOcspStapling = 2;
inline constexpr CheckPolicy kCheckCrl = 4;
inline constexpr CheckPolicy kCheckAll = kCheckOcsp | kCheckOcspStapling | kCheckCrl;

/// DER certificates from the trust anchor to the server's own; each is issued by the one before it.
using DerChain = std::span<const vek::bytes_view_t>;

/// How the downloads of a check reach the network.
struct RevocationRequestSettings {
    vek::objptr_t<IHostResolver2> dnsClient;
    bool forceDnsClientForProxy = false;
    bool disableFallbackToSystemDnsResolver = false;
    std::uint32_t impersonationStrategy = 0;
    std::optional<ProxySettings> proxySettings;
};

/// Gets exactly one call for a check that was started: from any thread, and possibly before the start returns.
struct ICertificatesRevocationCheckerCallback : vek::Interface<0xe79832ec> {
    virtual vek::result_t CertificateChecked(CertRevokeStatus status) = 0;
    virtual vek::result_t CheckFailed(vek::result_t result) = 0;
};

namespace certificate_revocation_checker {

/// Finds out whether a certificate of a chain is revoked. Called from any thread. After a failure nothing was started.
/// The operation's TimedWait answers vek::kFalse for a time-out; after its Cancel the callback is still called.
struct ICertificatesRevocationChecker : vek::Interface<0xfb248fa5> {
    /// By every method, as of now.
    virtual vek::result_t CheckCertificatesRevocation(DerChain chain, ICertificatesRevocationCheckerCallback* callback,
                                                      vek::IRequestController** operation) = 0;

    /// `staple` is the OCSP response that came with the handshake, or empty.
    virtual vek::result_t CheckCertificatesRevocation(DerChain chain, vek::bytes_view_t staple, CheckPolicy policy,
                                                      vek::datetime::DateTime time,
                                                      ICertificatesRevocationCheckerCallback* callback,
                                                      vek::IRequestController** operation) = 0;
};

}  // namespace certificate_revocation_checker

/// The same check, on behalf of a request.
struct ICertificatesRevocationChecker2 : vek::Interface<0x17d3ba4a> {
    /// `settings` may be null. Errors go to the host's IHttpsErrorSink only when there is a `url` to name them by.
    virtual vek::result_t CheckCertificatesRevocation(const RevocationRequestSettings* settings, vek::string_view_t url,
                                                      DerChain chain, vek::bytes_view_t staple, CheckPolicy policy,
                                                      vek::datetime::DateTime time,
                                                      ICertificatesRevocationCheckerCallback* callback,
                                                      vek::IRequestController** operation) = 0;
};

}  // namespace wirehub
