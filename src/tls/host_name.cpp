#include "tls/host_name.h"

#include "crypto/error_queue.h"
#include "crypto/handles.h"
#include "vek/error/check.h"
#include "vek/network/address_text.h"

namespace wirehub::tls {
namespace {

using vek::string_view_t;
using vek::network::IpAddress;
using GeneralNamesPtr = platform::UniqueHandle<GENERAL_NAMES, GENERAL_NAMES_free>;

vek::bytes_t BytesOf(const IpAddress& address) {
    const vek::network::Ipv6Bytes bytes = address.ToIpv6Bytes();
    return vek::ToBytes(std::span(bytes).last(address.IsIpv4() ? sizeof(std::uint32_t) : bytes.size()));
}

bool HasDnsAlternativeName(const X509* certificate) {
    const GeneralNamesPtr names(
        static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr)));
    for (int index = 0; index < sk_GENERAL_NAME_num(names.get()); ++index) {
        if (sk_GENERAL_NAME_value(names.get(), index)->type == GEN_DNS)
            return true;
    }
    return false;
}

void FreeOpenSslText(char* text) noexcept {
    OPENSSL_free(text);
}

/// A blank certificate whose one name is the host, because OpenSSL holds only certificates to name constraints.
crypto::X509Ptr MakeStandIn(string_view_t host) {
    vek::bytes_t bytes = vek::ToBytes(vek::AsBytes(host));
    ASN1_STRING value{.length = static_cast<int>(bytes.size()), .type = V_ASN1_IA5STRING, .data = bytes.data()};
    GENERAL_NAME name{.type = GEN_DNS, .d = {.ia5 = &value}};
    const platform::UniqueHandle<OPENSSL_STACK, OPENSSL_sk_free> names(OPENSSL_sk_new_null());
    crypto::X509Ptr standIn(X509_new());
    VEK_CHECK(names && standIn && OPENSSL_sk_push(names.get(), &name) == 1 &&
              X509_add1_ext_i2d(standIn.get(), NID_subject_alt_name, names.get(), 0, X509V3_ADD_DEFAULT) == 1);

    // The check sees only extensions that have been parsed, which this does.
    X509_get_extension_flags(standIn.get());
    return standIn;
}

bool IssuersMayVouchFor(const STACK_OF(X509) * chain, string_view_t host) {
    const crypto::ScopedErrorQueue errors;
    for (int depth = 1; depth < sk_X509_num(chain); ++depth) {
        const platform::UniqueHandle<NAME_CONSTRAINTS, NAME_CONSTRAINTS_free> constraints(
            static_cast<NAME_CONSTRAINTS*>(
                X509_get_ext_d2i(sk_X509_value(chain, depth), NID_name_constraints, nullptr, nullptr)));
        if (constraints && NAME_CONSTRAINTS_check(MakeStandIn(host).get(), constraints.get()) != X509_V_OK)
            return false;
    }
    return true;
}

}  // namespace

string_view_t ServerNameToSend(string_view_t host) noexcept {
    if (host.ends_with('.'))
        host.remove_suffix(1);
    // A name that still ends in a dot has an empty label, and is no host name.
    if (host.ends_with('.') || host.starts_with('[') || vek::network::ParseIpAddress(host))
        return {};
    return host;
}

bool MatchesHostName(const STACK_OF(X509) * chain, string_view_t host) {
    if (host.starts_with('[') && host.ends_with(']'))
        host = host.substr(1, host.size() - 2);
    X509* leaf = sk_X509_value(chain, 0);
    if (!leaf || host.empty())
        return false;

    const crypto::ScopedErrorQueue errors;
    if (const std::optional<IpAddress> address = vek::network::ParseIpAddress(host)) {
        const vek::bytes_t bytes = BytesOf(*address);
        return X509_check_ip(leaf, bytes.data(), bytes.size(), 0) == 1;
    }
    // One final dot names the same host, and no certificate writes it.
    if (host.ends_with('.'))
        host.remove_suffix(1);
    char* matched = nullptr;
    const int found = X509_check_host(leaf, host.data(), host.size(), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS, &matched);
    const platform::UniqueHandle<char, FreeOpenSslText> matchedName(matched);
    if (found != 1)
        return false;

    // OpenSSL's own check of the constraints expands no wildcard, and sees the common name only as a name.
    const bool byWildcard = matched && string_view_t(matched).find('*') != string_view_t::npos;
    return (!byWildcard && HasDnsAlternativeName(leaf)) || IssuersMayVouchFor(chain, host);
}

}  // namespace wirehub::tls
