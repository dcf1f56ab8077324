#include "http/common/trace_masking.h"

#include "http/common/headers.h"
#include "vek/network/mask_url.h"
#include "vek/text/ascii.h"

namespace wirehub::http {
namespace {

constexpr vek::string_view_t kMask = "???";

struct NameEnd {
    std::size_t position;
    std::size_t size;
};

/// Each end also closes the other name of its kind: Proxy-Authorization, Set-Cookie.
NameEnd FindNameEnd(vek::string_view_t text) noexcept {
    constexpr vek::string_view_t kMaskedNameEnds[] = {"Authorization:", "Cookie:"};
    NameEnd first{text.npos, 0};
    for (const vek::string_view_t end : kMaskedNameEnds) {
        if (const std::size_t found = FindNoCase(text, 0, end); found < first.position)
            first = {found, end.size()};
    }
    return first;
}

}  // namespace

std::size_t FindMaskedHeader(vek::string_view_t text) noexcept {
    return FindNameEnd(text).position;
}

vek::string_view_t MaskHeaderValue(vek::string_view_t name, vek::string_view_t value) noexcept {
    using vek::text::EqualsNoCase;
    const bool secret = EqualsNoCase(name, header::kAuthorization) || EqualsNoCase(name, header::kProxyAuthorization) ||
                        EqualsNoCase(name, header::kCookie) || EqualsNoCase(name, header::kSetCookie);
    return secret ? kMask : value;
}

vek::trace::Stream& operator<<(vek::trace::Stream& stream, TraceMaskedHeaders headers) noexcept {
    constexpr int kMostValues = 5;

    vek::string_view_t rest = headers.text;
    for (int masked = 0; masked < kMostValues; ++masked) {
        const NameEnd name = FindNameEnd(rest);
        if (name.position == rest.npos)
            return stream << rest;
        // The blanks before a value are optional, and a server may send none.
        const std::size_t value = std::min(rest.find_first_not_of(" \t", name.position + name.size), rest.size());
        stream << rest.substr(0, value) << kMask;
        rest.remove_prefix(std::min(rest.find('\n', name.position), rest.size()));
    }
    return stream;
}

vek::trace::Stream& operator<<(vek::trace::Stream& stream, TraceHeaderValue item) noexcept {
    if (vek::text::EqualsNoCase(item.name, header::kLocation))
        return stream << vek::network::MaskUrl(item.value);
    if (vek::text::EqualsNoCase(item.name, header::kWwwAuthenticate) ||
        vek::text::EqualsNoCase(item.name, header::kProxyAuthenticate)) {
        for (const vek::string_view_t scheme : {"NTLM ", "Negotiate "}) {
            if (vek::text::StartsWithNoCase(item.value, scheme))
                return stream << scheme << kMask;
        }
    }
    return stream << MaskHeaderValue(item.name, item.value);
}

vek::trace::Stream& operator<<(vek::trace::Stream& stream, TraceHttp2HeaderPair pair) noexcept {
    return stream << pair.name << ": " << TraceHeaderValue{pair.name, pair.value};
}

vek::trace::Stream& operator<<(vek::trace::Stream& stream, TraceContent content) noexcept {
    constexpr char kDigits[] = "0123456789abcdef";
    char text[1024];
    for (std::size_t next = 0; content.allowed && next < content.bytes.size();) {
        char* end = text;
        for (; end != text + sizeof text && next < content.bytes.size(); ++next) {
            const std::uint8_t byte = content.bytes[next];
            *end++ = kDigits[byte >> 4];
            *end++ = kDigits[byte & 0xf];
        }
        stream << vek::string_view_t(text, end);
    }
    return stream;
}

}  // namespace wirehub::http
