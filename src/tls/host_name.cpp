#include "tls/host_name.h"

#include "crypto/handles.h"
#include "vek/network/address_text.h"
#include "vek/text/ascii.h"

namespace wirehub::tls {
namespace {

using vek::string_view_t;
using vek::network::IpAddress;

vek::bytes_view_t BytesOf(const ASN1_STRING* text) {
    return {ASN1_STRING_get0_data(text), static_cast<std::size_t>(ASN1_STRING_length(text))};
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

bool IsAddress(vek::bytes_view_t bytes, const IpAddress& address) {
    const vek::network::Ipv6Bytes wanted = address.ToIpv6Bytes();
    return std::ranges::equal(bytes, std::span(wanted).last(address.IsIpv4() ? sizeof(std::uint32_t) : wanted.size()));
}

bool MatchesAlternativeName(const X509* certificate, string_view_t host, const std::optional<IpAddress>& address) {
    const platform::UniqueHandle<GENERAL_NAMES, GENERAL_NAMES_free> names(
        static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr)));
    for (int index = 0; index < sk_GENERAL_NAME_num(names.get()); ++index) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(names.get(), index);
        if (address ? name->type == GEN_IPADD && IsAddress(BytesOf(name->d.iPAddress), *address)
                    : name->type == GEN_DNS && MatchesNamePattern(vek::AsText(BytesOf(name->d.dNSName)), host))
            return true;
    }
    return false;
}

string_view_t LastCommonName(const X509* certificate) {
    const X509_NAME* subject = X509_get_subject_name(certificate);
    string_view_t name;
    for (int index = -1; (index = X509_NAME_get_index_by_NID(subject, NID_commonName, index)) >= 0;)
        name = vek::AsText(BytesOf(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index))));
    return name;
}

}  // namespace

bool MatchesHostName(const X509* certificate, string_view_t host) {
    if (host.starts_with('[') && host.ends_with(']'))
        host = host.substr(1, host.size() - 2);
    return !host.empty() && (MatchesAlternativeName(certificate, host, vek::network::ParseIpAddress(host)) ||
                             MatchesNamePattern(LastCommonName(certificate), host));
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
