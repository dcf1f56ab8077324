#include "vek/security/scoped_impersonator.h"

#include "support/test_host.h"
#include "vek/security/impersonation.h"

namespace wirehub::test {
namespace {

using vek::security::ScopedImpersonator;

/// Both kinds of provider; it logs the identities that the thread takes on.
struct Identities final : vek::Implements<vek::IUserImpersonator, vek::ITokenProvider> {
    struct Token final : vek::Implements<vek::IToken> {
        Token(std::string& log, const char* name) : log(log), name(name) {}

        vek::result_t Impersonate() override {
            log += name;
            return vek::kOk;
        }

        std::string& log;
        const char* name;
    };

    vek::result_t Impersonate() override { return Token(log, "user ").Impersonate(); }
    vek::result_t Revert() override { return Token(log, "self ").Impersonate(); }
    vek::result_t CreateUserToken(vek::IToken** token) override { return Give("user-token ", token); }

    vek::result_t CreateRevertToSelfToken(vek::IToken** token) override {
        return canRevert ? Give("self-token ", token) : vek::kAccessDenied;
    }

    vek::result_t Give(const char* name, vek::IToken** token) {
        *token = vek::MakeObject<Token>(log, name).detach();
        return vek::kOk;
    }

    std::string log;
    bool canRevert = true;
};

TEST(ScopedImpersonator, UsesTheBestSourceAndRevertsThroughIt) {
    TestHost host;
    const auto identities = vek::MakeObject<Identities>();
    const auto visit = [&](vek::result_t expected, vek::security::SecurityContext context = {}) {
        vek::security::ImpersonationProviders providers;
        providers.QueryFromLocator(host.Locator());
        {
            ScopedImpersonator impersonator(providers, host.Tracer(), &context);
            EXPECT_RESULT(impersonator.Impersonate(), expected);
            EXPECT_RESULT(impersonator.Impersonate(), expected);
        }
        return std::exchange(identities->log, {});
    };

    EXPECT_EQ(visit(vek::kFalse), "");
    host.Locator()->Register<vek::ITokenProvider>(identities);
    EXPECT_EQ(visit(vek::kOk), "user-token self-token ");
    identities->canRevert = false;
    EXPECT_EQ(visit(vek::kAccessDenied), "");
    host.Locator()->Register<vek::IUserImpersonator>(identities);
    EXPECT_EQ(visit(vek::kOk), "user self ");
    EXPECT_EQ(visit(vek::kOk, vek::security::GetCurrentThreadEffectiveSecurityContext()), "");
}

}  // namespace
}  // namespace wirehub::test
