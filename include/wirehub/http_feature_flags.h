#pragma once

#include <vek/containers.h>

/// The keys that the module reads from vek::IFeatureFlags. A switch is on when its value is "true", in any letter case.
namespace wirehub::features {

// The choice between the two stacks. Each probability is drawn once by each selector.
inline constexpr vek::string_view_t kPplIsSupportedByProductFilter = "HttpClient.PplIsSupportedByProductFilter";
inline constexpr vek::string_view_t kUsePplInProduction = "HttpClient.UsePplInProduction";
inline constexpr vek::string_view_t kUsePplForStatisticInProduction = "HttpClient.UsePplForStatisticInProduction";
inline constexpr vek::string_view_t kDeprecatedFactoriesUsePplInProduction =
    "HttpClient.DeprecatedFactoriesUsePplInProduction";
inline constexpr vek::string_view_t kEnableHttp2ForPplInProduction = "HttpClient.EnableHttp2ForPplInProduction";
inline constexpr vek::string_view_t kEnableHttp2ForPplForStatisticInProduction =
    "HttpClient.EnableHttp2ForPplForStatisticInProduction";

/// Drops the TlsConfig of new clients. It is on only for "true" in lower case.
inline constexpr vek::string_view_t kDisableStrictCertificate = "HttpClient.DisableStrictCetificate";

inline constexpr vek::string_view_t kDisableNegotiateProxyAuth = "HttpClient.DisableNegotiateProxyAuth";
inline constexpr vek::string_view_t kDisableFallbackToSystemResolver = "HttpClient.DisableFallbackToSystemResolver";
inline constexpr vek::string_view_t kCurlDisableWakeup = "HttpClient.CurlDisableWakeup";
inline constexpr vek::string_view_t kUseAsyncDnsClientForCurlHttpClient =
    "HttpClient.UseAsyncDnsClientForCurlHttpClient";
inline constexpr vek::string_view_t kDisableVlxChecks = "HttpClient.DisableVlxChecks";

/// The ways to check for revocation: any of the words "Ocsp", "Stapling" and "Crl". Without a value, all three.
inline constexpr vek::string_view_t kCertificateVerificationPolicy = "HttpClient.CertificateVerificationPolicy";

inline constexpr vek::string_view_t kRevokeCheckRepeatTimeoutSeconds = "HttpClient.RevokeCheckRepeatTimeoutSeconds";

}  // namespace wirehub::features
