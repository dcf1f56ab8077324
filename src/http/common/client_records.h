#pragma once

#include <wirehub/http_client_deprecated.h>

/// What the clients of both stacks do alike with the records and callbacks of the host's requests.
namespace wirehub::http_client {

/// The code that an IAsyncHttpRequestCallback2 or an IHttpRequestCallback receives.
constexpr vek::result_t MapResultForCallback2(vek::result_t result) noexcept {
    if (result == kUnexpectedNetworkError)
        return vek::kUnexpected;
    if (result == kUnexpectedNetworkErrorOnCertificateRevocation ||
        result == kCertificateRevocationRequestLimitExceeded)
        return kInvalidPeerCertificate;
    return result;
}

/// The code that an IAsyncHttpRequestCallback receives.
constexpr vek::result_t MapResultForCallback(vek::result_t result) noexcept {
    result = MapResultForCallback2(result);
    const bool unknownToIt =
        result == kCertificateUntrustedByOscpStappling || result >= kServerCertificateIsNotYetValid;
    return vek::FacilityOf(result) == kHttpFacility && unknownToIt ? kInvalidPeerCertificate : result;
}

/// The code that a callback of this version receives.
template <class Callback>
constexpr vek::result_t MapResultFor(vek::result_t result) noexcept {
    if constexpr (std::is_same_v<Callback, IAsyncHttpRequestCallback>)
        return MapResultForCallback(result);
    else if constexpr (std::is_same_v<Callback, IAsyncHttpRequestCallback3>)
        return result;
    else
        return MapResultForCallback2(result);
}

/// Nothing unless the endpoint is present. The port is 0.
std::optional<vek::network::IpEndpoint> ToIpEndpoint(const HttpRequestEndpoint& endpoint) noexcept;

/// The options with the endpoint, when that is present, and no endpoint flags.
HttpRequestOptions2 MakeRequestOptions2(const HttpRequestOptions& options, const HttpRequestEndpoint& endpoint);

HttpHeaders ToHeaderItems(std::span<const HttpHeaderView> headers);
vek::vector_t<HttpHeaderView> ToHeaderViews(const HttpHeaders& headers);

constexpr HttpRequestProgress ToRequestProgress(const HttpProgressInfo& progress) noexcept {
    return {progress.bytesToSend, progress.bytesSent, progress.bytesToReceive, progress.bytesReceived};
}

/// The bit of a CertificateChainEntry's status that stands for `kind`.
constexpr std::uint32_t ToStatusBit(CertificateErrorKind kind) noexcept {
    return (1u << static_cast<unsigned>(kind)) >> 1;
}

/// The kinds that CertificateStatusFlags stand for, the host name first.
vek::vector_t<CertificateErrorKind> ToCertificateErrorKinds(std::uint32_t status);

}  // namespace wirehub::http_client
