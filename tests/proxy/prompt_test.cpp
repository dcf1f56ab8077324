/*
 * Sends proxy login requests to the provider and checks who gets an answer, when, and how often
 * the user is asked. A request goes from Ask through the provider to the fixture's scripted
 * prompt, and the answer comes back through the completion kept in prompt->shown to the callers
 * waiting for that proxy. One prompt shows at a time, so completing it brings up the next queued
 * proxy. The last test replaces the scripted prompt with a blocking function that runs on other
 * threads.
 */
#include <thread>

#include "host/proxy_services.h"
#include "proxy_fixtures.h"

namespace wirehub::test {
namespace {

struct Caller final : vek::Implements<IProxyAuthenticationCompletion> {
    vek::result_t CompleteSuccess(const ProxySettings& answer) override {
        proxy = answer;
        // Success ends as an error of kOk, so the one check in CompleteError catches a second
        // completion of either kind.
        return CompleteError(vek::kOk);
    }

    vek::result_t CompleteError(vek::result_t outcome) override {
        EXPECT_RESULT(std::exchange(result, outcome), vek::kNotReady) << "completed twice";
        return vek::kOk;
    }

    vek::result_t result = vek::kNotReady;
    ProxySettings proxy;
    vek::objptr_t<vek::IRequestController> handle;
};

class Prompts : public ProviderFixture {
protected:
    vek::objptr_t<Caller> Ask(const ProxySettings& proxy) const {
        const auto caller = vek::MakeObject<Caller>();
        // The completion may run before this call returns, as it does for a remembered login or a
        // prompt that fails to show, so a test can read the result straight after Ask.
        EXPECT_OK(provider->GetProxyAuthenticationAsync(proxy, caller.get(), caller->handle.put()));
        return caller;
    }
};

TEST_F(Prompts, AreSharedShownInTurnAndRemembered) {
    // Puts a:1 and b:2 into the provider's cache before a login for a:1 is answered.
    Resolve();
    const auto first = Ask(kA), other = Ask(kB), second = Ask(kA);
    ASSERT_EQ(prompt->shown.size(), 1u);
    EXPECT_RESULT(first->handle->TimedWait(0), vek::kFalse);

    EXPECT_OK(prompt->Answer(0, u"joe"));
    EXPECT_EQ(Show({first->proxy, second->proxy}), "joe@a:1 joe@a:1");
    ASSERT_EQ(prompt->shown.size(), 2u);
    EXPECT_OK(prompt->shown[1].completion->CompleteError(vek::kAccessDenied));
    EXPECT_RESULT(other->result, vek::kAccessDenied);

    const auto late = Ask(kA);
    EXPECT_OK(late->handle->Wait());
    EXPECT_EQ(Show({late->proxy}), "joe@a:1");

    // Passing back the proxy with its login tells the provider that joe was refused. It has to
    // prompt again, and the failure of onShow reaches the caller as its result.
    prompt->onShow = [] { return vek::kLocked; };
    EXPECT_RESULT(Ask(late->proxy)->result, vek::kLocked) << "a rejected login is not offered again";
}

TEST_F(Prompts, OnlyTheLastCallerCancelsThePrompt) {
    const auto first = Ask(kA), second = Ask(kA), other = Ask(kB);
    EXPECT_OK(first->handle->Cancel());
    // A repeated cancel is accepted but must not complete the caller again, which Caller would
    // report.
    EXPECT_OK(first->handle->Cancel());
    EXPECT_RESULT(first->result, vek::kOperationCancelled);
    EXPECT_EQ(prompt->cancellations, 0);

    EXPECT_OK(second->handle->Cancel());
    EXPECT_EQ(prompt->cancellations, 1);
    EXPECT_EQ(prompt->shown.size(), 1u) << "the cancelled prompt is still showing";
    // Cancelling only asks the prompt to close. The prompt for b:2 has to wait for this
    // completion, or two would be on screen together.
    EXPECT_OK(prompt->shown[0].completion->CompleteError(vek::kOperationCancelled));
    EXPECT_EQ(prompt->shown.size(), 2u);
}

TEST_F(Prompts, OneThatCannotBeCancelledStallsNeitherTheQueueNorDestruction) {
    prompt->cancellable = false;
    auto first = Ask(kA);
    const auto active = Ask(kB), queued = Ask({u"c", 3});
    // Without a controller there is nothing to cancel, so the provider gives up on the prompt for
    // a:1 and shows b:2 at once.
    EXPECT_OK(first->handle->Cancel());
    EXPECT_EQ(prompt->shown.size(), 2u);
    first.reset();
    EXPECT_RESULT(prompt->Answer(0, u"joe"), vek::kInvalidState);

    provider.reset();
    EXPECT_RESULT(active->result, vek::kOperationCancelled);
    EXPECT_RESULT(queued->result, vek::kOperationCancelled);
    EXPECT_EQ(prompt->shown.size(), 2u);
    // The provider is gone and its callers are already cancelled, yet the prompt may still answer.
    // Active must not be completed a second time.
    EXPECT_OK(prompt->Answer(1, u"joe"));
    EXPECT_OK(active->handle->Cancel());
}

TEST_F(Prompts, AnAnswerMayRaceWithCancellationAndDestruction) {
    for (std::size_t round = 0; round < 50; ++round) {
        // A new provider asks once per round while the prompt outlives them all, so round n finds
        // its prompt at shown[n].
        const auto caller = Ask(kA);
        {
            const std::jthread answering([&] { prompt->Answer(round, u"joe"); });
            const std::jthread cancelling([&] { caller->handle->Cancel(); });
            // Drops the old provider while both threads run. They are joined at the end of the
            // block, before the result is read.
            MakeProvider();
        }
        EXPECT_THAT(caller->result, testing::AnyOf(vek::kOk, vek::kOperationCancelled));
    }
}

TEST_F(Prompts, WithoutACryptorTheDefaultLoginIsOfferedOnce) {
    host.Locator()->Register<vek::IMemoryCryptor>(nullptr);
    settings.proxy = WithLogin(kA, u"joe");
    MakeProvider();
    const auto offered = Ask(kA);
    EXPECT_EQ(Show({offered->proxy}), "joe@a:1");
    // Handing the default login back counts as a refusal, so this time the prompt shows, and
    // without the login.
    Ask(offered->proxy);
    ASSERT_EQ(prompt->shown.size(), 1u);
    EXPECT_EQ(Show({prompt->shown[0].proxy}), "a:1");

    settings.useOnlyEncryptedCredentials = true;
    EXPECT_RESULT(Apply(), vek::kInvalidArgument);
}

TEST_F(Prompts, APlainAnswerIsKeptOnlyEncryptedWhenAsked) {
    settings.useOnlyEncryptedCredentials = true;
    EXPECT_OK(Apply());
    Resolve();
    const auto prompted = Ask(kA);
    EXPECT_OK(prompt->Answer(0, u"joe"));

    // The first caller got its login from the prompt and the second from memory; neither may carry
    // it in plain form.
    for (const auto& caller : {prompted, Ask(kA)}) {
        const ProxyCredentials& credentials = caller->proxy.credentials;
        EXPECT_TRUE(credentials.userName.empty() && credentials.password.empty());
        vek::CompactString16 password;
        EXPECT_OK(vek::TryGetInterface<vek::IMemoryCryptor>(host.Locator())
                      ->Decrypt(password, credentials.encryptedPassword));
        EXPECT_TRUE(password == u"secret");
    }
}

TEST_F(Prompts, ABlockingPromptRunsOnAPoolThread) {
    host.Locator()->Register<IProxyAuthenticationAsyncCallback>(nullptr);
    const auto unserved = vek::MakeObject<Caller>();
    EXPECT_RESULT(provider->GetProxyAuthenticationAsync(kA, unserved.get(), unserved->handle.put()),
                  vek::kNotImplemented);

    const auto ask = [caller = std::this_thread::get_id()](ProxySettings& proxy) {
        EXPECT_NE(std::this_thread::get_id(), caller);
        // Port 1 gets a name, port 2 an empty one, which ends as kNotFound, and port 3 is
        // declined, which ends as kAccessDenied.
        proxy = WithLogin(proxy, proxy.port == 1 ? u"joe" : u"");
        return proxy.port != 3;
    };
    provider = host::RegisterProxyServices(host, {.fixedProxy = "a:1", .prompt = ask});
    const auto answered = Ask(kA), nameless = Ask(kB), declined = Ask({u"c", 3});
    for (const auto& caller : {answered, nameless, declined})
        ASSERT_OK(caller->handle->TimedWait(kPatienceMs));
    EXPECT_EQ(Show({answered->proxy}), "joe@a:1");
    EXPECT_RESULT(nameless->result, vek::kNotFound);
    EXPECT_RESULT(declined->result, vek::kAccessDenied);
}

}  // namespace
}  // namespace wirehub::test
