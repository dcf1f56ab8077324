#pragma once

#include <vek/containers.h>
#include <vek/object.h>

// The normaliser keeps no state: every operation may be called from any thread. It replaces the content of `out`.
//
// Results:
//   kUnexpected                 the URL does not parse
//   kInvalidArgument            malformed UTF-8 or UTF-16, or nothing is left of the URL
//   kUnspecifiedError           an invalid scheme; in the plain form, a host that has no ASCII form
//   kNotImplemented             the plain form of a "blob:" URL
//   kExceptionHasNoResultCode   an empty URL or an unknown form

namespace wirehub::url_normalizer {

inline constexpr vek::clsid_t kUrlNormalizerClassId = 0x2bceb3a9;

enum class UrlForm : std::uint32_t {
    kTechnical = 0,     ///< ASCII only: "xn--" host names and percent-encoded text.
    kUserFriendly = 1,  ///< Host names and text in Unicode.
    kPlain = 2,         ///< A lower-case key for comparing URLs, without "www.", login and fragment. Takes no options.
};

/// The bits of an options word.
namespace option {
inline constexpr std::uint32_t kKeepScheme = 0x01;
inline constexpr std::uint32_t kKeepUser = 0x02;
inline constexpr std::uint32_t kKeepPort = 0x04;
inline constexpr std::uint32_t kKeepPath = 0x08;
inline constexpr std::uint32_t kKeepQuery = 0x10;
inline constexpr std::uint32_t kKeepRootPath = 0x20;
inline constexpr std::uint32_t kKeepCase = 0x40;
inline constexpr std::uint32_t kKeepFragment = 0x80;
inline constexpr std::uint32_t kDefaults =
    kKeepScheme | kKeepPort | kKeepPath | kKeepQuery | kKeepRootPath | kKeepFragment;
}  // namespace option

/// IUrlNormalizer with option::kDefaults.
struct IUrlNormalizerWithDefaults : vek::Interface<0x7916923b> {
    virtual vek::result_t Normalize(vek::string_view_t url, UrlForm form, vek::string_t& out) = 0;
    virtual vek::result_t Normalize(vek::string_view_t url, std::uint32_t ignored, UrlForm form,
                                    vek::string_t& out) = 0;
};

struct IUrlNormalizer : vek::Interface<0xaba741bb> {
    virtual vek::result_t Normalize(vek::string_view_t url, UrlForm form, std::uint32_t options,
                                    vek::string_t& out) = 0;

    /// The lenient twin: whatever stands before "://" is taken for a scheme.
    virtual vek::result_t Normalize(vek::string_view_t url, std::uint32_t ignored, UrlForm form, std::uint32_t options,
                                    vek::string_t& out) = 0;
};

/// Converts between the two forms. A `reserved` other than 0 is kNotSupported. Without `normalise` every piece stays,
/// the password too, and so do letter case, dot segments and repeated slashes.
struct IUrlTransform : vek::Interface<0x480e498b> {
    virtual vek::result_t TransformToTechnical8(std::uint32_t reserved, bool lenient, bool normalise,
                                                vek::string_view_t url, vek::string_t& out) = 0;
    virtual vek::result_t TransformToTechnical16(std::uint32_t reserved, bool lenient, bool normalise,
                                                 vek::wstring_view_t url, vek::string_t& out) = 0;
    virtual vek::result_t TransformToUserFriendly8(std::uint32_t reserved, bool lenient, bool normalise,
                                                   vek::string_view_t url, vek::wstring_t& out) = 0;
    virtual vek::result_t TransformToUserFriendly16(std::uint32_t reserved, bool lenient, bool normalise,
                                                    vek::wstring_view_t url, vek::wstring_t& out) = 0;
};

}  // namespace wirehub::url_normalizer
