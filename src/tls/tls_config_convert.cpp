/*
 * Turns suite and signature codes into OpenSSL's names and NIDs, from constant tables and without
 * shared state. A suite code packs four parts, one to a byte: key exchange lowest, then
 * authentication, cipher and MAC. Its name comes from a table of whole codes where one has a row
 * for it, otherwise from the names of the four parts. MakeTls13CipherSuites reads a finished list
 * such as MakeCipherList gives, while MakeGroupsList goes back to the codes, because the names
 * leave the group out.
 */
#include "tls/tls_config_convert.h"

#include <openssl/obj_mac.h>

#include <algorithm>

#include "vek/error/check.h"

namespace wirehub::tls_config_convert {
namespace {

using vek::string_view_t;

struct NamedSuite {
    CipherSuite code;
    string_view_t name;
};

// clang-format off
constexpr NamedSuite kNamedSuites[] = {
    {0x00000000, "DEFAULT"}, {0x0000ff00, "aNULL"}, {0x00ff0000, "eNULL"},
    {0x00000101, "RSA"}, {0x00000100, "aRSA"}, {0x00000200, "aDSS"},
    {0x00010000, "AES128"}, {0x00020000, "AES256"}, {0x00030000, "DES"}, {0x00040000, "3DES"}, {0x00050000, "RC4"},
    {0x01000000, "MD5"}, {0x02000000, "SHA"}, {0x03000000, "SHA256"}, {0x04000000, "SHA384"},
    {0x01ff0101, "NULL-MD5"}, {0x02ff0101, "NULL-SHA"}, {0x03ff0101, "NULL-SHA256"},
    {0x02010101, "AES128-SHA"}, {0x02020101, "AES256-SHA"},
    {0x03010101, "AES128-SHA256"}, {0x03020101, "AES256-SHA256"},
    {0x01050101, "RC4-MD5"}, {0x02050101, "RC4-SHA"},
    {0x03090106, "ECDHE-RSA-CHACHA20-POLY1305"},  // And with every other group.
    {0x03090103, "DHE-RSA-CHACHA20-POLY1305"},
};

// The 0xff in the two low bytes is past the end of the part tables, so PartName would refuse these
// codes: a row here is the one way to name them.
constexpr NamedSuite kTls13Suites[] = {
    {0x0307ffff, "TLS_AES_128_GCM_SHA256"},
    {0x0406ffff, "TLS_AES_256_GCM_SHA384"},
    {0x0309ffff, "TLS_CHACHA20_POLY1305_SHA256"},
    {0x030affff, "TLS_AES_128_CCM_SHA256"},
};

// The names of the parts of a suite, from code 1 up.
constexpr string_view_t kKeyExchanges[] = {"RSA", "DH", "DHE", "ECDH", "ECDHE", "ECDHE"};
constexpr string_view_t kAuthentications[] = {"RSA", "DSS", "ECDSA"};
constexpr string_view_t kCiphers[] = {"AES128", "AES256", "DES", "DES3", "RC4", "AES256-GCM", "AES128-GCM", "CHACHA20",
                                      "CHACHA20-POLY1305", "AES128-CCM"};
constexpr string_view_t kMacs[] = {"MD5", "SHA", "SHA256", "SHA384", "POLY1305"};

/// From KeyExchange::kP256 up.
constexpr string_view_t kGroups[] = {"P-256", "P-384", "X25519", "secp521r1", "ffdhe2048", "ffdhe3072", "ffdhe4096",
                                     "ffdhe6144", "ffdhe8192"};
// clang-format on

enum SuitePart { kKeyExchangePart, kAuthenticationPart, kCipherPart, kMacPart };

constexpr std::uint32_t kFirstGroup = static_cast<std::uint32_t>(KeyExchange::kP256);

// Part 0 is the lowest byte: 0x02010101 has key exchange 1 (RSA), authentication 1 (RSA), cipher 1
// (AES128) and MAC 2 (SHA).
std::uint32_t PartOf(CipherSuite suite, SuitePart part) {
    return (suite >> (8 * part)) & 0xff;
}

/// The group is no part of a suite's name, so the first stands for all.
CipherSuite WithFirstGroup(CipherSuite suite) {
    // A key exchange below kFirstGroup wraps round to a huge number, so the one comparison below
    // leaves it alone. For X25519, which is kFirstGroup + 2, the group is 2, and suite - 2 has
    // P-256 in its lowest byte.
    const std::uint32_t group = PartOf(suite, kKeyExchangePart) - kFirstGroup;
    return group < std::size(kGroups) ? suite - group : suite;
}

string_view_t PartName(CipherSuite suite, SuitePart part, std::span<const string_view_t> names) {
    // Codes start at 1, so a part of 0 wraps round to the largest index and is refused like one
    // past the end.
    const std::uint32_t index = PartOf(suite, part) - 1;
    VEK_REQUIRE(index < names.size(), vek::kInvalidArgument, "Unknown cipher suite ", vek::trace::Hex(suite, 8));
    return names[index];
}

vek::string_t SuiteName(CipherSuite suite) {
    suite = WithFirstGroup(suite);
    // The tables must be asked first, because their names are often not the sum of the parts:
    // 0x02010101 is AES128-SHA, without its two RSA parts, and DEFAULT, whose parts are all 0,
    // would make PartName throw.
    for (const auto table : {std::span<const NamedSuite>(kNamedSuites), std::span<const NamedSuite>(kTls13Suites)}) {
        if (const auto row = std::ranges::find(table, suite, &NamedSuite::code); row != table.end())
            return vek::string_t(row->name);
    }
    // For 0x04060305 the parts 5, 3, 6 and 4 give ECDHE-ECDSA-AES256-GCM-SHA384.
    return vek::trace::ToText(PartName(suite, kKeyExchangePart, kKeyExchanges), '-',
                              PartName(suite, kAuthenticationPart, kAuthentications), '-',
                              PartName(suite, kCipherPart, kCiphers), '-', PartName(suite, kMacPart, kMacs));
}

void AppendEntry(vek::string_t& list, string_view_t name) {
    list.append(list.empty() ? "" : ":").append(name);
}

int SignatureNid(SignatureAlgorithm algorithm) {
    // clang-format off
    switch (algorithm) {
    case kRsaWithSha1: return NID_sha1WithRSAEncryption;
    case kRsaWithSha256: return NID_sha256WithRSAEncryption;
    case kRsaWithSha384: return NID_sha384WithRSAEncryption;
    case kRsaWithSha512: return NID_sha512WithRSAEncryption;
    case kEcdsaWithSha256: return NID_ecdsa_with_SHA256;
    case kEcdsaWithSha384: return NID_ecdsa_with_SHA384;
    }
    // clang-format on
    constexpr int kLastKeyType = kEcdsaWithSha256 & 0xff;
    // Known pairs have returned by now, so what follows always throws. The low byte is the key
    // type and the rest the hash; the check only decides which of the two the message blames.
    const int keyType = algorithm & 0xff;
    VEK_REQUIRE(keyType <= kLastKeyType, vek::kNotSupported, "Unexpected certificate_signature_encryption_type ",
                keyType);
    VEK_THROW(vek::kNotSupported, "Unexpected certificate_signature_type ", algorithm >> 8);
}

}  // namespace

vek::string_t MakeCipherList(std::span<const CipherSuite> suites) {
    vek::string_t list;
    bool anyAuthentication = false;
    for (const CipherSuite suite : suites) {
        anyAuthentication |= SuiteAuthentication(PartOf(suite, kAuthenticationPart)) == SuiteAuthentication::kAny;
        // Suites that differ only in their group share a name, which is listed once, at its first
        // place.
        if (const vek::string_t name = SuiteName(suite); !ListContains(list, name))
            AppendEntry(list, name);
    }
    // An entry for a whole class, such as AES128, can bring in suites that authenticate nobody;
    // this bars them unless a suite asks for kAny. {0x02010101} gives "AES128-SHA:!aNULL". An
    // empty list stays empty, as the exclusion alone would select nothing.
    if (!list.empty() && !anyAuthentication)
        AppendEntry(list, "!aNULL");
    return list;
}

vek::string_t MakeTls13CipherSuites(string_view_t cipherList) {
    vek::string_t list;
    for (const NamedSuite& suite : kTls13Suites) {
        // A plain search is enough, as no name in the table is part of another. The result has the
        // table's order, whatever the order in the list.
        if (cipherList.find(suite.name) != string_view_t::npos)
            AppendEntry(list, suite.name);
    }
    return list;
}

vek::string_t MakeGroupsList(std::span<const CipherSuite> suites) {
    const auto keyExchangeOf = [](CipherSuite suite) { return PartOf(suite, kKeyExchangePart); };
    vek::string_t list;
    for (std::uint32_t group = 0; group < std::size(kGroups); ++group) {
        // Going by group and not by suite lists each group once and in the order of kGroups:
        // suites with X25519, P-256 and X25519 give "P-256:X25519". A suite without a group adds
        // nothing.
        if (std::ranges::count(suites, kFirstGroup + group, keyExchangeOf) != 0)
            AppendEntry(list, kGroups[group]);
    }
    return list;
}

std::vector<int> MakeSignatureNids(std::span<const SignatureAlgorithm> algorithms) {
    std::vector<int> nids(algorithms.size());
    std::ranges::transform(algorithms, nids.begin(), SignatureNid);
    return nids;
}

bool ListContains(string_view_t list, string_view_t name) noexcept {
    for (;;) {
        const std::size_t colon = list.find(':');
        // Whole entries are compared, so "SHA" is not found in "AES128-SHA:RC4-SHA". Without a
        // colon, substr takes all that is left.
        if (list.substr(0, colon) == name)
            return true;
        if (colon == string_view_t::npos)
            return false;
        list.remove_prefix(colon + 1);
    }
}

}  // namespace wirehub::tls_config_convert
