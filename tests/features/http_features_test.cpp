#include "features/http_features.h"

#include "support/test_host.h"

namespace wirehub::test {
namespace {

using namespace features;

struct FeatureFlags : testing::Test {
    template <class Reader>
    auto Read(Reader reader, std::string_view key, std::string_view value) {
        host.Flags().Set(key, value);
        return reader(host.Locator(), host.Tracer());
    }

    TestHost host;
};

TEST_F(FeatureFlags, OnlyTheStrictCertificateSwitchMindsLetterCase) {
    EXPECT_FALSE(IsVlxChecksDisabled(host.Locator(), host.Tracer()));
    EXPECT_FALSE(IsVlxChecksDisabled(nullptr, host.Tracer()));
    EXPECT_TRUE(Read(IsVlxChecksDisabled, kDisableVlxChecks, "TRUE"));
    EXPECT_FALSE(Read(IsVlxChecksDisabled, kDisableVlxChecks, "1"));
    EXPECT_FALSE(Read(IsStrictCertificateDisabled, kDisableStrictCertificate, "TRUE"));
    EXPECT_TRUE(Read(IsStrictCertificateDisabled, kDisableStrictCertificate, "true"));
}

TEST_F(FeatureFlags, AProbabilityIsTheLeadingNumberOrZero) {
    const std::pair<const char*, float> cases[] = {{"1", 1}, {" 0.75xyz", 0.75f}, {"", 0}, {"abc", 0}, {"1e99", 0}};
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(Read(GetUsePplInProductionProbability, kUsePplInProduction, value), expected) << value;
    EXPECT_EQ(host.Traces().Count("stof argument", vek::TraceLevel::kError), 2u);

    int halves = 0;
    for (int i = 0; i < 200; ++i) {
        EXPECT_TRUE(DrawWithProbability(1));
        EXPECT_FALSE(DrawWithProbability(0));
        halves += DrawWithProbability(0.5f);
    }
    EXPECT_NEAR(halves, 100, 70);
}

TEST_F(FeatureFlags, ThePolicyIsMadeOfWords) {
    const std::pair<const char*, unsigned> cases[] = {{"", 7}, {"Ocsp,Crl", 5}, {"OcspStapling", 3}, {"ocsp", 0}};
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(Read(GetCertRevokeCheckPolicyFeature, kCertificateVerificationPolicy, value), expected) << value;
}

}  // namespace
}  // namespace wirehub::test
