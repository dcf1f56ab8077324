/*
 * Writes the module's values to the trace as text, through stream operators for the public types
 * and helpers that return strings for ids, error codes and bit sets.
 */
#include "netinfo/trace_forms.h"

#include "vek/error/os_result.h"
#include "vek/trace/to_text.h"

namespace wirehub {

using vek::trace::Stream;

// The number is written as it is, and one beyond the table borrows the first name: 7 gives
// 7(Unknown).
Stream& operator<<(Stream& stream, NetworkCategory category) noexcept {
    static constexpr const char* kNames[] = {"Unknown", "Public", "Private", "Work"};
    const auto number = static_cast<std::uint32_t>(category);
    return stream << number << '(' << kNames[number < std::size(kNames) ? number : 0] << ')';
}

// An SSID may hold any bytes, so those outside printable ASCII are written in hex: a tab becomes
// \x09. A backslash is doubled, which keeps a literal \x09 in a name distinct from a tab.
Stream& operator<<(Stream& stream, const WlanSsid& ssid) noexcept {
    for (const std::uint8_t byte : ssid.View()) {
        if (byte < ' ' || byte > '~')
            (stream << "\\x").WriteUnsigned(byte, vek::trace::Base::kHex, 2);
        else
            stream << (byte == '\\' ? "\\" : "") << static_cast<char>(byte);
    }
    return stream;
}

Stream& operator<<(Stream& stream, const WlanNetworkInfo& network) {
    return stream << "{ adapterId " << netinfo::Braced(network.adapterId) << ";  connectionStatus "
                  << network.connectionStatus
                  << netinfo::BitNames(network.connectionStatus, {{kWlanDisconnected, "Disconnected "},
                                                                  {kWlanConnected, "Connected "},
                                                                  {kWlanRoamingFlag, "RoamingFlag "}})
                  << " ssid '" << network.ssid << "'} ";
}

Stream& operator<<(Stream& stream, std::span<const WlanNetworkInfo> networks) {
    stream << '[';
    for (const WlanNetworkInfo& network : networks)
        stream << network;
    return stream << ']';
}

namespace netinfo {

vek::string_t Braced(const vek::Guid& id) {
    return '{' + vek::Guid::FormatBytes(id.ToBigEndianBytes()) + '}';
}

vek::string_t SystemErrorText(platform::OsError error) {
    return vek::trace::ToText(vek::trace::Hex(static_cast<std::uint32_t>(error)), '(',
                              vek::GetResultCodeText(vek::Win32ErrorToResult(error)), ')');
}

// Each name brings its own trailing space. The value 5 with {1, "A "} and {4, "B "} gives "(A B
// )". Bits without a name are left out, and no match gives "()".
vek::string_t BitNames(std::uint32_t value, std::initializer_list<std::pair<std::uint32_t, const char*>> names) {
    vek::string_t text = "(";
    for (const auto& [bit, name] : names)
        text += value & bit ? name : "";
    return text + ')';
}

}  // namespace netinfo
}  // namespace wirehub
