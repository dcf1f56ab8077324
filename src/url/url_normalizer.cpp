/*
 * Implements the normalizer object and the table through which its factory is found. The public
 * methods differ in text width, options and leniency, and lead to Produce, which runs the work
 * under Guard and decides what the caller's string holds afterwards. The plain form goes to
 * AppendPlainForm; the technical and user-friendly forms go to Rewrite, which turns the input into
 * UTF-16, lets UrlStorage parse it under the given rules and writes the result in the width of the
 * output. The object keeps no URL and no rules between calls.
 */
#include "url/classes.h"

#include <wirehub/url_normalizer.h>

#include "url/escapes.h"
#include "url/plain_form.h"
#include "url/url_storage.h"
#include "url/utf8_input.h"
#include "vek/error/check.h"
#include "vek/object/factory.h"
#include "vek/object/services.h"
#include "vek/text/utf.h"

namespace wirehub::url_normalizer {
namespace {

using vek::result_t;
using vek::string_t;
using vek::string_view_t;
using vek::wstring_t;
using vek::wstring_view_t;

constexpr const char* kNormalize = "wirehub::url_normalizer::UrlNormalizer::Normalize";
// The options of a transform that is asked not to normalise. The password has a rule of its own,
// keepPassword, which Transform sets along with them.
constexpr std::uint32_t kKeepEverything = option::kDefaults | option::kKeepUser | option::kKeepCase;

result_t ReadInput(string_view_t url, wstring_t& wide) {
    return ReadUtf8(url, wide);
}

result_t ReadInput(wstring_view_t url, wstring_t& wide) {
    constexpr char32_t kFirstLowSurrogate = 0xdc00;
    wide = url;
    for (char32_t c = 0; !url.empty();) {
        url.remove_prefix(vek::text::DecodeUtf16(url, c));
        // Decoding joins a proper pair into one code point, so a high surrogate seen here has lost
        // its partner.
        if (vek::text::IsSurrogate(c) && c < kFirstLowSurrogate)
            return vek::kInvalidArgument;
    }
    return vek::kOk;
}

void WriteOutput(wstring_view_t text, bool technical, string_t& out) {
    const string_t narrow = vek::text::Utf16ToUtf8(text);
    out.reserve(narrow.size());
    for (const std::uint8_t byte : vek::AsBytes(narrow)) {
        // In the technical form "é" leaves as "%C3%A9", its two UTF-8 bytes; otherwise the bytes
        // are copied. They are appended, so `out` has to arrive empty, as it does from Produce.
        if (technical && byte >= 0x80)
            AppendEscape(out, byte, HexCase::kUpper);
        else
            out += static_cast<char>(byte);
    }
}

// Transform reaches this overload with `technical` false, so there is nothing to escape and the
// flag goes unnamed.
void WriteOutput(wstring_view_t text, bool, wstring_t& out) {
    out = text;
}

class UrlNormalizer final : public vek::Implements<IUrlNormalizerWithDefaults, IUrlNormalizer, IUrlTransform> {
public:
    explicit UrlNormalizer(vek::IServiceLocator* locator) : m_services(locator) {}

    result_t Normalize(string_view_t url, UrlForm form, string_t& out) override {
        return Normalize(url, form, option::kDefaults, out);
    }

    // The value of the number changes nothing. Passing one selects the overload that sets the
    // lenient rule, and that is the difference from the call without it.
    result_t Normalize(string_view_t url, std::uint32_t ignored, UrlForm form, string_t& out) override {
        return Normalize(url, ignored, form, option::kDefaults, out);
    }

    result_t Normalize(string_view_t url, UrlForm form, std::uint32_t options, string_t& out) override {
        return NormalizeTo(form, {.options = options}, url, out);
    }

    result_t Normalize(string_view_t url, std::uint32_t, UrlForm form, std::uint32_t options, string_t& out) override {
        return NormalizeTo(form, {.options = options, .lenient = true}, url, out);
    }

    result_t TransformToTechnical8(std::uint32_t reserved, bool lenient, bool normalise, string_view_t url,
                                   string_t& out) override {
        return Transform("wirehub::url_normalizer::UrlNormalizer::TransformToTechnical8", reserved, lenient, normalise,
                         url, out);
    }

    result_t TransformToTechnical16(std::uint32_t reserved, bool lenient, bool normalise, wstring_view_t url,
                                    string_t& out) override {
        return Transform("wirehub::url_normalizer::UrlNormalizer::TransformToTechnical16", reserved, lenient, normalise,
                         url, out);
    }

    result_t TransformToUserFriendly8(std::uint32_t reserved, bool lenient, bool normalise, string_view_t url,
                                      wstring_t& out) override {
        return Transform("wirehub::url_normalizer::UrlNormalizer::TransformToUserFriendly8", reserved, lenient,
                         normalise, url, out);
    }

    result_t TransformToUserFriendly16(std::uint32_t reserved, bool lenient, bool normalise, wstring_view_t url,
                                       wstring_t& out) override {
        return Transform("wirehub::url_normalizer::UrlNormalizer::TransformToUserFriendly16", reserved, lenient,
                         normalise, url, out);
    }

private:
    result_t NormalizeTo(UrlForm form, NormalizationRules rules, string_view_t url, string_t& out) const {
        return Produce(kNormalize, url, out, [&](string_t& text) {
            if (form == UrlForm::kPlain)
                return vek::text::StartsWithNoCase(url, "blob:") ? vek::kNotImplemented : AppendPlainForm(url, text);
            VEK_CHECK(form == UrlForm::kTechnical || form == UrlForm::kUserFriendly);
            rules.technical = form == UrlForm::kTechnical;
            return Rewrite(url, rules, text);
        });
    }

    /// The technical transforms are the ones that write narrow text.
    template <class View, class String>
    result_t Transform(const char* operation, std::uint32_t reserved, bool lenient, bool normalise, View url,
                       String& out) const {
        // This returns before Produce runs, so `out` keeps its old text, while a failure inside
        // Produce empties it.
        if (reserved != 0)
            return vek::kNotSupported;
        const NormalizationRules rules{.options = normalise ? option::kDefaults : kKeepEverything,
                                       .technical = std::is_same_v<String, string_t>,
                                       .lenient = lenient,
                                       .keepPassword = !normalise,
                                       .simplify = normalise};
        return Produce(operation, url, out, [&](String& text) { return Rewrite(url, rules, text); });
    }

    /// Gives `out` what `write` wrote, or nothing on a failure. `url` may point into `out`.
    template <class String>
    result_t Produce(const char* operation, auto url, String& out, auto write) const {
        // Sharing the allocator of `out` lets the move at the end hand the buffer over instead of
        // copying the text.
        String text(out.get_allocator());
        const result_t result = vek::Guard(m_services.Tracer(), operation, [&] {
            VEK_CHECK(!url.empty());
            return write(text);
        });
        if (vek::Failed(result))
            text.clear();
        out = std::move(text);
        return result;
    }

    result_t Rewrite(auto url, const NormalizationRules& rules, auto& out) const {
        wstring_t wide;
        if (const result_t result = ReadInput(url, wide); vek::Failed(result))
            return result;

        UrlStorage urlStorage(rules);
        // The results tell the failures apart: text that cannot be parsed gives kUnexpected, a
        // parsed URL found invalid gives kInvalidArgument, and malformed input keeps the code from
        // ReadInput.
        if (!urlStorage.Parse(wide)) {
            // The transforms come through here too, so their parse errors are traced under the
            // name in kNormalize as well.
            VEK_TRACE_ERROR(m_services.Tracer()) << kNormalize << "urlStorage.Parse failed";
            return vek::kUnexpected;
        }
        if (!urlStorage.IsUrlValid()) {
            VEK_TRACE_ERROR(m_services.Tracer()) << kNormalize << "urlStorage.IsUrlValid returned false";
            return vek::kInvalidArgument;
        }
        WriteOutput(urlStorage.Text(), rules.technical, out);
        return vek::kOk;
    }

    const vek::ServiceLocatorHolder m_services;
};

// GetObjectFactory finds the classes listed here, so another class needs an entry of its own.
constexpr vek::FactoryEntry kClasses[] = {{kUrlNormalizerClassId, vek::ObjectFactory<UrlNormalizer>::Get}};

}  // namespace

result_t GetObjectFactory(vek::IServiceLocator* locator, vek::clsid_t classId, vek::IObjectFactory** out) {
    return vek::FindObjectFactory(kClasses, locator, classId, out);
}

}  // namespace wirehub::url_normalizer
