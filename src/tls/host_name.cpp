#include "tls/host_name.h"

#include "crypto/error_queue.h"
#include "crypto/handles.h"
#include "vek/error/check.h"
#include "vek/network/address_text.h"
#include "vek/text/ascii.h"

namespace wirehub::tls {
namespace {

using vek::string_view_t;
using vek::network::IpAddress;
using GeneralNamesPtr = platform::UniqueHandle<GENERAL_NAMES, GENERAL_NAMES_free>;

vek::bytes_view_t BytesOf(const ASN1_STRING* text) {
    return {ASN1_STRING_get0_data(text), static_cast<std::size_t>(ASN1_STRING_length(text))};
}

vek::bytes_t BytesOf(const IpAddress& address) {
    const vek::network::Ipv6Bytes bytes = address.ToIpv6Bytes();
    return vek::ToBytes(std::span(bytes).last(address.IsIpv4() ? sizeof(std::uint32_t) : bytes.size()));
}

/// Only ever goes back to the latest star: the pattern comes from a stranger, and must not cost exponential time.
bool MatchesLabel(string_view_t pattern, string_view_t label) {
    std::size_t position = 0;
    std::size_t afterStar = 0;
    std::size_t starEnd = 0;
    for (std::size_t read = 0; read < label.size();) {
        const bool more = position < pattern.size();
        if (more && pattern[position] == '*') {
            afterStar = ++position;
            starEnd = read;
        } else if (more && vek::text::ToLowerAscii(pattern[position]) == vek::text::ToLowerAscii(label[read])) {
            ++position;
            ++read;
        } else if (afterStar != 0) {
            position = afterStar;
            read = ++starEnd;
        } else {
            return false;
        }
    }
    return pattern.find_first_not_of('*', position) == string_view_t::npos;
}

bool HasWildcard(string_view_t pattern) noexcept {
    return pattern.find('*') != pattern.npos;
}

enum class Match { kNone, kByWildcard, kLiteral };

Match MatchAlternativeNames(const X509* certificate, string_view_t host, const std::optional<IpAddress>& address) {
    const GeneralNamesPtr names(
        static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr)));
    Match best = Match::kNone;
    for (int index = 0; index < sk_GENERAL_NAME_num(names.get()); ++index) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(names.get(), index);
        if (address && name->type == GEN_IPADD && std::ranges::equal(BytesOf(name->d.iPAddress), BytesOf(*address)))
            return Match::kLiteral;
        if (address || name->type != GEN_DNS)
            continue;
        if (const string_view_t pattern = vek::AsText(BytesOf(name->d.dNSName)); MatchesNamePattern(pattern, host))
            best = std::max(best, HasWildcard(pattern) ? Match::kByWildcard : Match::kLiteral);
    }
    return best;
}

string_view_t LastCommonName(const X509* certificate) {
    const X509_NAME* subject = X509_get_subject_name(certificate);
    string_view_t name;
    for (int index = -1; (index = X509_NAME_get_index_by_NID(subject, NID_commonName, index)) >= 0;)
        name = vek::AsText(BytesOf(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index))));
    return name;
}

/// A blank certificate whose one name is the host, because OpenSSL holds only certificates to name constraints.
crypto::X509Ptr MakeStandIn(string_view_t host, const std::optional<IpAddress>& address) {
    if (host.ends_with('.'))
        host.remove_suffix(1);
    vek::bytes_t bytes = address ? BytesOf(*address) : vek::ToBytes(vek::AsBytes(host));
    ASN1_STRING value{.length = static_cast<int>(bytes.size()),
                      .type = address ? V_ASN1_OCTET_STRING : V_ASN1_IA5STRING,
                      .data = bytes.data()};
    GENERAL_NAME name{.type = address ? GEN_IPADD : GEN_DNS, .d = {.ia5 = &value}};
    const platform::UniqueHandle<OPENSSL_STACK, OPENSSL_sk_free> names(OPENSSL_sk_new_null());
    crypto::X509Ptr standIn(X509_new());
    VEK_CHECK(names && standIn && OPENSSL_sk_push(names.get(), &name) == 1 &&
              X509_add1_ext_i2d(standIn.get(), NID_subject_alt_name, names.get(), 0, X509V3_ADD_DEFAULT) == 1);

    // The check sees only extensions that have been parsed, which this does.
    X509_get_extension_flags(standIn.get());
    return standIn;
}

bool IssuersMayVouchFor(const STACK_OF(X509) * chain, string_view_t host, const std::optional<IpAddress>& address) {
    const crypto::ScopedErrorQueue errors;
    for (int depth = 1; depth < sk_X509_num(chain); ++depth) {
        const platform::UniqueHandle<NAME_CONSTRAINTS, NAME_CONSTRAINTS_free> constraints(
            static_cast<NAME_CONSTRAINTS*>(
                X509_get_ext_d2i(sk_X509_value(chain, depth), NID_name_constraints, nullptr, nullptr)));
        if (constraints && NAME_CONSTRAINTS_check(MakeStandIn(host, address).get(), constraints.get()) != X509_V_OK)
            return false;
    }
    return true;
}

}  // namespace

bool MatchesHostName(const STACK_OF(X509) * chain, string_view_t host) {
    if (host.starts_with('[') && host.ends_with(']'))
        host = host.substr(1, host.size() - 2);
    const X509* leaf = sk_X509_value(chain, 0);
    if (!leaf || host.empty())
        return false;

    const std::optional<IpAddress> address = vek::network::ParseIpAddress(host);
    const Match match = MatchAlternativeNames(leaf, host, address);
    if (match == Match::kLiteral)
        return true;
    const string_view_t commonName = LastCommonName(leaf);
    const bool byCommonName = !(address && HasWildcard(commonName)) && MatchesNamePattern(commonName, host);

    // OpenSSL's own check of the constraints expands no wildcard, and skips a common name beside alternative names.
    return (match == Match::kByWildcard || byCommonName) && IssuersMayVouchFor(chain, host, address);
}

bool MatchesNamePattern(string_view_t pattern, string_view_t name) noexcept {
    for (;;) {
        const std::size_t patternDot = pattern.find('.');
        const std::size_t nameDot = name.find('.');
        if (!MatchesLabel(pattern.substr(0, patternDot), name.substr(0, nameDot)))
            return false;
        if (patternDot == string_view_t::npos || nameDot == string_view_t::npos)
            return patternDot == nameDot;
        pattern.remove_prefix(patternDot + 1);
        name.remove_prefix(nameDot + 1);
    }
}

}  // namespace wirehub::tls
