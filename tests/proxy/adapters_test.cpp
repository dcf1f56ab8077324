#include <vek/pplx.h>
#include <wirehub/proxy_async_provider.h>
#include <wirehub/proxy_legacy_provider.h>

#include <thread>

#include "proxy_fixtures.h"

namespace wirehub::test {
namespace {

namespace face = proxy_settings_provider;

struct BlockingPrompt final : vek::Implements<IProxyAuthenticationCallback> {
    vek::result_t PromptAuthentication(std::uint32_t, ProxySettings& proxy) override {
        proxy.credentials.userName = u"joe";
        proxy.credentials.password = u"secret";
        return vek::kOk;
    }
};

using LegacyAdapter = ProviderFixture;

TEST_F(LegacyAdapter, TranslatesBothWays) {
    host.Locator()->Register<IProxySettingsProvider>(provider);
    vek::objptr_t<IPsProvider> adapter;
    EXPECT_RESULT(host.TryCreate(kPsProviderAdapterClassId, adapter), vek::kInterfaceNotSupported);
    host.Locator()->Register<IProxyAuthenticationCallback>(vek::MakeObject<BlockingPrompt>());
    ASSERT_OK(host.TryCreate(kPsProviderAdapterClassId, adapter));

    const LegacyProxyTarget target{u"t", 8080};
    vek::vector_t<LegacyProxySettings> proxies;
    ASSERT_OK(adapter->ResolveProxy(target, proxy_type::HTTP, proxies));
    ASSERT_EQ(proxies.size(), 2u);
    LegacyProxySettings& b = proxies[1];
    EXPECT_OK(adapter->PromptProxyAuth(b));
    EXPECT_TRUE(b.credentials.password == u"secret");

    EXPECT_OK(vek::query_interface_cast<IStoreSucceedProxyAuth>(adapter.get())->StoreSucceedProxyAuth(target, b));
    EXPECT_EQ(Resolve(), "joe@b:2 a:1");
    EXPECT_OK(vek::query_interface_cast<IStoreFailedProxyAuth>(adapter.get())->StoreFailedProxyAuth(target, b));
    EXPECT_EQ(Resolve(), "b:2 a:1");

    b.credentials.authMethod = LegacyAuthMethod{3};
    EXPECT_RESULT(adapter->PromptProxyAuth(b), vek::kInvalidArgument);
    EXPECT_OK(provider->UpdateProxy(u"t", {u"a", 1, {ProxyAuthKind::kNegotiate}}));
    EXPECT_RESULT(adapter->ResolveProxy(target, proxy_type::HTTP, proxies), vek::kInvalidArgument);
}

class TaskProvider : public ProviderFixture {
protected:
    TaskProvider() {
        host.Locator()->Register<IProxySettingsProvider>(provider);
        tasks = host.Create<face::IProxySettingsProvider>(kPplxProxySettingsProviderClassId);
    }

    template <class T>
    static vek::result_t Outcome(const pplx::task<T>& task) {
        return ResultOf([&] { return task.get(); });
    }

    vek::objptr_t<face::IProxySettingsProvider> tasks;
};

TEST_F(TaskProvider, ResolvesReportsAndPrompts) {
    EXPECT_EQ(Show(tasks->ResolveProxy("http://u:hunter2@t/", proxy_type::HTTP, {}).get()), "a:1 b:2");
    EXPECT_EQ(detector->lastTimeoutMs, 30'000u);
    tasks->UpdateProxy("http://t/", kA, kProxyUnreachable);
    EXPECT_EQ(Resolve(), "b:2 a:1");
    EXPECT_FALSE(host.Traces().Contains("hunter2"));

    const auto second = vek::query_interface_cast<face::IProxySettingsProvider2>(tasks.get());
    const auto whole = second->GetProxyAuthentication2(kA, {});
    const auto reduced = tasks->GetProxyAuthentication(kA, {});
    EXPECT_OK(prompt->Answer(0, u"joe"));
    EXPECT_EQ(Show({whole.get()}), "joe@a:1");
    EXPECT_EQ(reduced.get().encryptedPassword, whole.get().credentials.encryptedPassword);

    tasks->InvalidateCache();
    detector->result = vek::kNotReady;
    EXPECT_EQ(Show(second->ResolveProxy("http://t/", proxy_type::HTTP, {}, 5000, 0).get()), "");
    EXPECT_EQ(detector->lastTimeoutMs, 5000u);

    host.Locator()->Register<IProxyAuthenticationAsyncCallback>(nullptr);
    EXPECT_RESULT(Outcome(tasks->GetProxyAuthentication(kB, {})), vek::kNotImplemented);
}

TEST_F(TaskProvider, CancellingOrDestroyingFailsPendingTasks) {
    detector->proceed.Reset();
    const vek::CancellationSource source;
    const auto resolution = tasks->ResolveProxy("http://t/", proxy_type::HTTP, source.GetToken());
    const auto login = tasks->GetProxyAuthentication(kA, source.GetToken());
    ASSERT_OK(detector->entered.Wait(kPatienceMs));
    source.RequestCancel();
    EXPECT_RESULT(Outcome(resolution), vek::kOperationCancelled);
    EXPECT_RESULT(Outcome(login), vek::kOperationCancelled);
    EXPECT_EQ(prompt->cancellations, 1);
    EXPECT_RESULT(Outcome(tasks->ResolveProxy("http://u/", proxy_type::HTTP, source.GetToken())),
                  vek::kOperationCancelled);

    const auto orphanedResolution = tasks->ResolveProxy("http://v/", proxy_type::HTTP, {});
    const auto orphanedLogin = tasks->GetProxyAuthentication(kB, {});
    const std::jthread destroying([this] { tasks.reset(); });
    EXPECT_RESULT(Outcome(orphanedResolution), vek::kOperationCancelled);
    EXPECT_RESULT(Outcome(orphanedLogin), vek::kOperationCancelled);
    detector->proceed.Set();
}

}  // namespace
}  // namespace wirehub::test
