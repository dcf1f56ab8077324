/*
 * Converts between the record types of host requests and those used inside: endpoints, headers and
 * certificate status bits. The functions keep no state, and the header conversions preserve order
 * and duplicates.
 */
#include "http/common/client_records.h"

#include <cstring>

namespace wirehub::http_client {

std::optional<vek::network::IpEndpoint> ToIpEndpoint(const HttpRequestEndpoint& endpoint) noexcept {
    using vek::network::IpAddress;
    if (!endpoint.present)
        return std::nullopt;
    // An IPv4 address is the first four bytes of the array, copied as they lie in memory with no
    // change of byte order. Any family other than kIpv4 is read as IPv6.
    std::uint32_t ipv4 = 0;
    std::memcpy(&ipv4, endpoint.address.data(), sizeof(ipv4));
    return {{endpoint.family == HttpRequestEndpoint::kIpv4 ? IpAddress::FromIpv4(ipv4)
                                                           : IpAddress::FromIpv6(endpoint.address)}};
}

HttpRequestOptions2 MakeRequestOptions2(const HttpRequestOptions& options, const HttpRequestEndpoint& endpoint) {
    return {options, ToIpEndpoint(endpoint)};
}

HttpHeaders ToHeaderItems(std::span<const HttpHeaderView> headers) {
    HttpHeaders items;
    items.reserve(headers.size());
    for (const auto& [name, value] : headers)
        items.push_back({vek::string_t(name), vek::string_t(value)});
    return items;
}

vek::vector_t<HttpHeaderView> ToHeaderViews(const HttpHeaders& headers) {
    vek::vector_t<HttpHeaderView> views;
    views.reserve(headers.size());
    for (const auto& [name, value] : headers)
        views.push_back({name, value});
    return views;
}

vek::vector_t<CertificateErrorKind> ToCertificateErrorKinds(std::uint32_t status) {
    using enum CertificateErrorKind;
    vek::vector_t<CertificateErrorKind> kinds;
    // The order of this list is the order of the result. A kind of value 3 has the bit (1 << 3) >>
    // 1 = 4; status bits of no listed kind are ignored.
    for (const CertificateErrorKind kind : {kHostName, kUnknownIssuer, kValidityPeriod, kSignature, kOther}) {
        if (status & ToStatusBit(kind))
            kinds.push_back(kind);
    }
    return kinds;
}

}  // namespace wirehub::http_client
