/*
 * Looks up, edits and validates HTTP header text. Names are compared without regard to case and
 * the first match wins; the validators throw before a malformed name or value can be used.
 */
#include "http/common/headers.h"

#include "vek/error/check.h"
#include "vek/text/ascii.h"

namespace wirehub::http {

const HttpHeaderItem* FindHeader(const HttpHeaders& headers, vek::string_view_t name) noexcept {
    for (const HttpHeaderItem& item : headers) {
        if (vek::text::EqualsNoCase(item.name, name))
            return &item;
    }
    return nullptr;
}

vek::string_view_t FindHeaderValue(const HttpHeaders& headers, vek::string_view_t name) noexcept {
    const HttpHeaderItem* item = FindHeader(headers, name);
    // A missing header and one with an empty value look alike here; FindHeader tells them apart.
    // The view points into `headers` and lasts no longer than the item.
    return item ? vek::string_view_t(item->value) : vek::string_view_t();
}

void AddHeader(HttpHeaders& headers, vek::string_view_t name, vek::string_view_t value) {
    headers.push_back({vek::string_t(name), vek::string_t(value)});
}

vek::string_view_t StripHeaderParameters(vek::string_view_t value) noexcept {
    // Without a ";" the npos count keeps the whole value. A blank before it stays: "gzip ;q=1"
    // gives "gzip ".
    return value.substr(0, value.find(';'));
}

std::size_t FindNoCase(vek::string_view_t text, std::size_t start, vek::string_view_t pattern) noexcept {
    for (; start < text.size(); ++start) {
        if (vek::text::StartsWithNoCase(text.substr(start), pattern))
            return start;
    }
    return vek::string_view_t::npos;
}

void RequireSingleLine(vek::string_view_t text) {
    // The text may be a secret, so the message does not show it.
    VEK_REQUIRE(std::ranges::none_of(text, [](char c) { return c == '\r' || c == '\n' || c == '\0'; }),
                vek::kInvalidArgument, "CR, LF or NUL in a URL or a header");
}

bool IsToken(vek::string_view_t text) noexcept {
    constexpr vek::string_view_t kTokenMarks = "!#$%&'*+-.^_`|~";
    // Emptiness is tested apart because all_of is true for an empty text.
    return !text.empty() && std::ranges::all_of(text, [&](char c) {
        return vek::text::IsAlpha(c) || vek::text::IsDigit(c) || kTokenMarks.find(c) != kTokenMarks.npos;
    });
}

void RequireValidHeaders(const HttpHeaders& headers) {
    for (const HttpHeaderItem& item : headers) {
        VEK_REQUIRE(IsToken(item.name), vek::kInvalidArgument, "A header name that is not a token");
        // Only the value needs this check, as a token cannot hold CR, LF or NUL.
        RequireSingleLine(item.value);
    }
}

}  // namespace wirehub::http
