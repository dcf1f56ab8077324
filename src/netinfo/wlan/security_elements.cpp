/*
 * Derives the authentication and the cipher of an access point from its RSN element or, if it has
 * none, from its WPA element. Both are laid out alike from the version on, so Read serves both
 * with another start, organisation and ranking. It calls ReadSuites twice on one running offset,
 * for the pairwise ciphers and then for the key management.
 */
#include "netinfo/wlan/security_elements.h"

namespace wirehub::netinfo {
namespace {

constexpr std::uint8_t kRsnOrganisation[] = {0x00, 0x0f, 0xac};
constexpr std::uint8_t kWpaElement[] = {0x00, 0x50, 0xf2, 0x01};
constexpr vek::bytes_view_t kWpaOrganisation = std::span(kWpaElement).first<3>();

constexpr std::size_t kCountSize = 2;
constexpr std::size_t kSuiteSize = 4;
constexpr std::size_t kPairwiseCiphersOffset = 6;  // After the version and the group cipher.

/// Suite types and their meanings, the strongest first.
template <class T>
using Ranking = std::initializer_list<std::pair<std::uint8_t, T>>;

constexpr Ranking<WlanCipher> kCiphers = {
    {4, WlanCipher::kCcmp}, {2, WlanCipher::kTkip}, {5, WlanCipher::kWep104}, {1, WlanCipher::kWep40}};

constexpr Ranking<WlanAuthentication> kWpaKeyManagement = {{1, WlanAuthentication::kWpa},
                                                           {2, WlanAuthentication::kWpaPsk}};

// An access point that offers both 2 and 8 is reported as kWpa3Sae, as 8 stands further up.
constexpr Ranking<WlanAuthentication> kRsnKeyManagement = {
    {12, WlanAuthentication::kWpa3},   {13, WlanAuthentication::kWpa3},    {8, WlanAuthentication::kWpa3Sae},
    {9, WlanAuthentication::kWpa3Sae}, {24, WlanAuthentication::kWpa3Sae}, {25, WlanAuthentication::kWpa3Sae},
    {1, WlanAuthentication::kRsna},    {3, WlanAuthentication::kRsna},     {5, WlanAuthentication::kRsna},
    {2, WlanAuthentication::kRsnaPsk}, {4, WlanAuthentication::kRsnaPsk},  {6, WlanAuthentication::kRsnaPsk}};

/// Reads the counted list of suites at `offset` and moves behind it.
vek::bytes_view_t ReadSuites(const InformationElement& element, std::size_t& offset) noexcept {
    // The count is little-endian, and a missing one reads as 0. With a count of 1 at offset 6, the
    // size is 4, the offset becomes 12 and bytes 8 to 11 are returned. A list that runs past the
    // body comes back empty.
    const std::size_t size =
        (element.Byte(offset).value_or(0) | element.Byte(offset + 1).value_or(0) << 8) * kSuiteSize;
    offset += kCountSize + size;
    return element.Bytes(offset - size, size);
}

template <class T>
T Strongest(vek::bytes_view_t suites, vek::bytes_view_t organisation, Ranking<T> ranking) noexcept {
    // The ranking is the outer loop, so its order decides and not that of the element. The inner
    // loop needs whole suites of four bytes, which ReadSuites provides.
    for (const auto& [type, meaning] : ranking) {
        for (vek::bytes_view_t rest = suites; !rest.empty(); rest = rest.subspan(kSuiteSize)) {
            if (std::ranges::equal(rest.first(organisation.size()), organisation) && rest[organisation.size()] == type)
                return meaning;
        }
    }
    return T::kOther;
}

WlanSecurity Read(const InformationElement& element, std::size_t start, vek::bytes_view_t organisation,
                  Ranking<WlanAuthentication> keyManagement) noexcept {
    std::size_t offset = start + kPairwiseCiphersOffset;
    // Has to be read first, as this moves the offset to the key management list.
    const WlanCipher cipher = Strongest(ReadSuites(element, offset), organisation, kCiphers);
    return {Strongest(ReadSuites(element, offset), organisation, keyManagement), cipher};
}

}  // namespace

WlanSecurity ReadSecurity(const InformationElements& elements, bool privacy) noexcept {
    // A cut-off element counts as present; lists that can't be read from it give kOther, not
    // kOpen.
    if (const InformationElement rsn = elements.Find(ElementId::kRsn))
        return Read(rsn, 0, kRsnOrganisation, kRsnKeyManagement);
    // Vendors share this element id, so the prefix has to pick out the WPA element.
    if (const InformationElement wpa = elements.Find(ElementId::kVendorSpecific, kWpaElement))
        return Read(wpa, std::size(kWpaElement), kWpaOrganisation, kWpaKeyManagement);
    return {WlanAuthentication::kOpen, privacy ? WlanCipher::kWep : WlanCipher::kNone};
}

}  // namespace wirehub::netinfo
