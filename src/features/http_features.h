#pragma once

#include <vek/service_locator.h>
#include <vek/tracer.h>
#include <wirehub/http_feature_flags.h>

/// Reads the host's feature flags. Nothing is cached, and a flag that cannot be read has no value.
namespace wirehub::features {

/// The traces start with `tag`.
vek::string_t GetFeatureValue(vek::IServiceLocator* locator, vek::ITracer* tracer, vek::string_view_t key,
                              vek::string_view_t tag = "httpcli\t") noexcept;
bool IsFeatureEnabled(vek::IServiceLocator* locator, vek::ITracer* tracer, vek::string_view_t key) noexcept;

/// 0 for a value that does not start with a number.
float GetFeatureProbability(vek::IServiceLocator* locator, vek::ITracer* tracer, vek::string_view_t key) noexcept;
bool DrawWithProbability(float probability);

bool IsStrictCertificateDisabled(vek::IServiceLocator* locator, vek::ITracer* tracer) noexcept;

/// The bits of a revocation policy.
std::uint32_t GetCertRevokeCheckPolicyFeature(vek::IServiceLocator* locator, vek::ITracer* tracer) noexcept;

/// The reader of one flag, called as `reader(locator, tracer)`.
template <auto Read>
struct FeatureReader {
    auto operator()(vek::IServiceLocator* locator, vek::ITracer* tracer) const noexcept {
        return Read(locator, tracer, key);
    }

    vek::string_view_t key;
};

using Switch = FeatureReader<IsFeatureEnabled>;
using Probability = FeatureReader<GetFeatureProbability>;

inline constexpr Switch IsPplSupportedByProductFilter{kPplIsSupportedByProductFilter};
inline constexpr Switch IsHttp2ForPplInProductionEnabled{kEnableHttp2ForPplInProduction};
inline constexpr Switch IsHttp2ForPplForStatisticInProductionEnabled{kEnableHttp2ForPplForStatisticInProduction};
inline constexpr Switch IsNegotiateProxyAuthDisabled{kDisableNegotiateProxyAuth};
inline constexpr Switch IsVlxChecksDisabled{kDisableVlxChecks};
inline constexpr Probability GetUsePplInProductionProbability{kUsePplInProduction};
inline constexpr Probability GetUsePplForStatisticInProductionProbability{kUsePplForStatisticInProduction};
inline constexpr Probability GetDeprecatedFactoriesUsePplInProductionProbability{
    kDeprecatedFactoriesUsePplInProduction};

}  // namespace wirehub::features
