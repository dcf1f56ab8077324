/*
 * Writes interface records to a trace stream as readable text. The operator for a whole interface
 * passes its fields on, down through configs to networks and gateways, and two templates take care
 * of values that may be absent and of lists. The static operators serve these nested values within
 * this code alone; the other two are the ones the header offers.
 */
#include "netlink/network_interface.h"
#include "vek/network/address_text.h"

namespace wirehub::netlink {

using vek::trace::Stream;

// The operator for a T of this namespace may be declared further down, as lookup by argument finds
// it on instantiation.
template <class T>
static Stream& operator<<(Stream& stream, const std::optional<T>& value) noexcept {
    return value ? stream << *value : stream << "{nullopt}";
}

template <class T>
static Stream& operator<<(Stream& stream, const std::vector<T>& items) noexcept {
    // The separator is empty for the first item only, so two items give "a, b" and an empty list
    // writes nothing.
    for (const char* separator = ""; const T& item : items)
        stream << std::exchange(separator, ", ") << item;
    return stream;
}

static Stream& operator<<(Stream& stream, InterfaceType type) noexcept {
    // clang-format off
    switch (type) {
    case InterfaceType::kOther: return stream << "Other";
    case InterfaceType::kEthernetCsmacd: return stream << "EthernetCsmacd";
    case InterfaceType::kPpp: return stream << "Ppp";
    case InterfaceType::kSoftwareLoopback: return stream << "SoftwareLoopback";
    case InterfaceType::kIeee80211: return stream << "Ieee80211";
    case InterfaceType::kTunnel: return stream << "Tunnel";
    case InterfaceType::kWwanpp: return stream << "Wwanpp";
    case InterfaceType::kWwanpp2: return stream << "Wwanpp2";
    // The enum can hold numbers without a name, such as 2.
    default: return stream << "Unknown";
    }
    // clang-format on
}

static Stream& operator<<(Stream& stream, PhysicalMediumType type) noexcept {
    static constexpr const char* kNames[] = {"Unspecified", "WirelessLan",  "CableModem", "PhoneLine",   "PowerLine",
                                             "DSL",         "FibreChannel", "Ieee1394",   "WirelessWan", "Native802_11",
                                             "Bluetooth",   "Infiniband",   "WiMax",      "UWB",         "Iso802_3",
                                             "Iso802_5",    "Irda",         "WiredWAN",   "WiredCoWan",  "Other"};
    // The value is the position in the table: 9 gives "Native802_11", while 20 is past the last
    // name and gives "Unknown".
    const auto index = static_cast<std::size_t>(type);
    return stream << (index < std::size(kNames) ? kNames[index] : "Unknown");
}

static Stream& operator<<(Stream& stream, const IpNetwork& network) noexcept {
    return stream << vek::network::IpEndpoint{network.address, network.scopeId} << '/' << network.prefixLength;
}

static Stream& operator<<(Stream& stream, const Gateway& gateway) noexcept {
    return stream << "Address: " << gateway.address << ", Metric: " << gateway.metric;
}

static Stream& operator<<(Stream& stream, const IpConfig& config) noexcept {
    return stream << "Networks: " << config.networks << "\nDefault Gateways: " << config.defaultGateways;
}

Stream& operator<<(Stream& stream, const PhysicalAddress& address) noexcept {
    // Bytes 0x12 and 0x34 begin the text as "12:34"; the parentheses make the separator go out
    // before the digits.
    for (const char* separator = ""; const std::uint8_t byte : address.bytes)
        (stream << std::exchange(separator, ":")).WriteUnsigned(byte, vek::trace::Base::kHex, 2);
    return stream;
}

Stream& operator<<(Stream& stream, const NetworkInterfaceInfo& info) noexcept {
    // An interface with an IP config takes more than one line, as that text has a line break in
    // it.
    return stream << "Enabled: " << info.enabled << ", Name: " << info.name << ", Friendly Name: '" << info.friendlyName
                  << "', Description: '" << info.description << "', DNS Suffix: " << info.dnsSuffix
                  << ", Interface Type: " << info.interfaceType << ", Physical Address: " << info.physicalAddress
                  << ", Physical Medium Type: " << info.physicalMediumType << ", IPv4 Config: " << info.ipv4
                  << ", IPv6 Config: " << info.ipv6 << ", Index: " << info.index;
}

}  // namespace wirehub::netlink
