/*
 * Turns the text values of host feature flags into switches, probabilities and policy bits. Each
 * reader goes through GetFeatureValue, which looks the flag service up anew and gives an empty
 * string when there is no service, the flag is off or its value cannot be had. The readers then
 * decide for themselves what empty means: false, 0, or for the revocation policy every bit.
 */
#include "features/http_features.h"

#include <vek/feature_flags.h>

#include <charconv>
#include <random>
#include <stdexcept>

#include "vek/error/guard.h"
#include "vek/text/ascii.h"
#include "vek/trace/trace.h"

namespace wirehub::features {
namespace {

constexpr vek::string_view_t kTrue = "true";

vek::string_t ReadFlag(vek::IFeatureFlags& flags, vek::ITracer* tracer, vek::string_view_t key,
                       vek::string_view_t tag) {
    // The result code is itself the answer: a failed one means that the flag is off, and its value
    // is then not asked for.
    if (vek::Failed(flags.IsEnabled(key))) {
        VEK_TRACE_INFO(tracer) << tag << "Feature " << key << " is disabled";
        return {};
    }
    vek::string_t value;
    if (vek::Failed(flags.GetValue(key, value))) {
        VEK_TRACE_INFO(tracer) << tag << "Cant get feature value for " << key;
        return {};
    }
    VEK_TRACE_INFO(tracer) << tag << "Feature " << key << ": value " << value;
    return value;
}

/// As std::stof, which would take the decimal point from the host's locale.
float ParseFloat(vek::string_view_t text) {
    // std::from_chars takes neither leading blanks nor a plus sign, so both go first. It stops at
    // the first character that does not fit: " +0.25x" gives 0.25.
    text = vek::text::Trim(text, " \t\n\v\f\r");
    if (text.starts_with('+'))
        text.remove_prefix(1);
    float value = 0;
    const std::errc error = std::from_chars(text.data(), text.data() + text.size(), value).ec;
    if (error == std::errc::invalid_argument)
        throw std::invalid_argument("invalid stof argument");
    if (error == std::errc::result_out_of_range)
        throw std::out_of_range("stof argument out of range");
    return value;
}

}  // namespace

vek::string_t GetFeatureValue(vek::IServiceLocator* locator, vek::ITracer* tracer, vek::string_view_t key,
                              vek::string_view_t tag) noexcept {
    const auto flags = vek::TryGetInterface<vek::IFeatureFlags>(locator);
    VEK_TRACE_DEBUG(tracer) << tag << "IFeatureFlags " << (flags ? "found" : "was not found");
    vek::string_t value;
    // Assigned only once ReadFlag has returned, so an exception on the way leaves the value empty.
    if (flags)
        vek::Guard(tracer, [&] { value = ReadFlag(*flags, tracer, key, tag); });
    return value;
}

bool IsFeatureEnabled(vek::IServiceLocator* locator, vek::ITracer* tracer, vek::string_view_t key) noexcept {
    return vek::text::EqualsNoCase(GetFeatureValue(locator, tracer, key), kTrue);
}

float GetFeatureProbability(vek::IServiceLocator* locator, vek::ITracer* tracer, vek::string_view_t key) noexcept {
    const vek::string_t value = GetFeatureValue(locator, tracer, key);
    float probability = 0;
    if (!value.empty())
        vek::Guard(tracer, [&] { probability = ParseFloat(value); });
    return probability;
}

bool DrawWithProbability(float probability) {
    // The comparison below is strict and no draw is negative, so a probability of 0, a negative
    // one or NaN gives false.
    std::random_device device;
    // Compared as doubles: rounded to a float, a draw could reach 1 and defeat a certainty.
    return probability > std::generate_canonical<double, 64>(device);
}

bool IsStrictCertificateDisabled(vek::IServiceLocator* locator, vek::ITracer* tracer) noexcept {
    // Case counts here, unlike in IsFeatureEnabled: "True" leaves the strict check on.
    return GetFeatureValue(locator, tracer, kDisableStrictCertificate) == kTrue;
}

std::uint32_t GetCertRevokeCheckPolicyFeature(vek::IServiceLocator* locator, vek::ITracer* tracer) noexcept {
    constexpr std::pair<vek::string_view_t, std::uint32_t> kWords[] = {{"Ocsp", 1}, {"Stapling", 2}, {"Crl", 4}};
    const vek::string_t value = GetFeatureValue(locator, tracer, kCertificateVerificationPolicy);
    std::uint32_t policy = 0;
    for (const auto& [word, bit] : kWords) {
        // An empty value sets all three bits, 7, so an absent flag asks for every check.
        // "Ocsp,Crl" gives 1 | 4 = 5, and a text with none of the words gives 0. The words are
        // matched with their case.
        if (value.empty() || value.find(word) != value.npos)
            policy |= bit;
    }
    return policy;
}

}  // namespace wirehub::features
