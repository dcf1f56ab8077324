#include <vek/pplx.h>
#include <wirehub/http_feature_flags.h>

#include "curl_test.h"
#include "support/dnsmasq.h"
#include "support/failing_new.h"
#include "support/network_namespace.h"
#include "support/nginx.h"
#include "vek/sync/event.h"

namespace wirehub::test {
namespace {

using testing::ElementsAre;

const AddressList kLoopback{vek::network::IpAddress::FromIpv4(0x7f000001)};

/// Knows "known.test", and in its asynchronous form never answers for "slow.test".
struct DnsClient final : vek::Implements<IHostResolver2, IAsyncDnsClient, IAsyncSystemResolver, ICustomDnsResolver> {
    vek::result_t Resolve(const vek::string_t&, vek::vector_t<vek::string_t>&) override { return vek::kNotImplemented; }

    vek::result_t Resolve(const vek::string_t& name, vek::vector_t<vek::string_t>& addresses, std::uint32_t) override {
        asked.emplace_back(name);
        addresses = {"127.0.0.1", "::1"};
        return name == "known.test" ? vek::kOk : vek::kNotFound;
    }

    vek::result_t ResolveDomainName(vek::string_view_t name, std::uint32_t, AddressList& addresses) override {
        addresses = kLoopback;
        return name == "custom.test" ? vek::kOk : vek::kFalse;
    }

    pplx::task<AddressList> ResolveAsync(const AsyncResolveRequest& request) override {
        asked.push_back("async " + std::string(request.host));
        if (request.host != "slow.test")
            return pplx::task_from_result(request.host == "known.test" ? kLoopback : AddressList());
        token = request.cancellation;
        waiting.Set();
        return pplx::task<AddressList>(slow);
    }

    std::vector<std::string> asked;
    pplx::task_completion_event<AddressList> slow;
    vek::CancellationToken token;
    vek::Event waiting;
};

/// The system's resolver knows "system.test".
struct Network {
    NetworkNamespace network;
    Dnsmasq systemDns{network, {"--host-record=system.test,127.0.0.1"}};
};

class Names : protected Network, public CurlTest {
protected:
    Names() {
        host.Locator()->Register<IHostResolver2>(dns);
        config.dnsResolverSelector = DnsResolverSelector::kObtainedFromServiceLocator;
    }

    vek::result_t FetchFrom(const std::string& name) { return Fetch(LocalUrl(server.Port(), "http://" + name)).result; }

    const vek::objptr_t<DnsClient> dns = vek::MakeObject<DnsClient>();
    const HttpServer server{Echo};
};

TEST_F(Names, TheClientsResolverComesFirstThenTheHostsThenTheSystems) {
    config.dnsResolver = dns.get();
    config.connectionIdleTimeout = 0;
    for (const char* name : {"custom.test", "known.test", "system.test", "system.test"})
        EXPECT_OK(FetchFrom(name)) << name;
    EXPECT_RESULT(FetchFrom("unknown.test"), kCouldntResolveHost);
    EXPECT_THAT(dns->asked, ElementsAre("known.test", "system.test", "unknown.test"));

    config.dnsResolver = nullptr;
    config.dnsResolverSelector = DnsResolverSelector::kUseOnlySystemDnsResolver;
    NewClient();
    EXPECT_OK(FetchFrom("system.test"));
    EXPECT_RESULT(FetchFrom("known.test"), kCouldntResolveHost);
}

TEST_F(Names, WithoutTheFallbackOnlyTheHostsAnswersAndIpv6LiteralsCount) {
    const std::uint16_t port = FreePort();
    const Nginx nginx({.directives = "listen [::1]:" + std::to_string(port) + ";"});
    config.flags = http_client_flags::kDisableFallbackToSystemDnsResolver;
    for (const char* asynchronous : {"false", "true"}) {
        host.Flags().Set(features::kUseAsyncDnsClientForCurlHttpClient, asynchronous);
        config.proxySettings.reset();
        NewClient();
        EXPECT_OK(FetchFrom("known.test"));
        EXPECT_RESULT(FetchFrom("system.test"), kCouldntResolveHost);
        EXPECT_OK(Fetch(LocalUrl(port, "http://[::1]")).result);

        config.proxySettings = {u"known.test", server.Port()};
        NewClient();
        EXPECT_OK(FetchFrom("anywhere.test"));
        config.proxySettings->address = u"system.test";
        NewClient();
        EXPECT_RESULT(FetchFrom("anywhere.test"), kCouldntResolveProxy);
    }
    EXPECT_EQ(dns->asked.back(), "async system.test");
}

// Whichever allocation of the cancellation fails, the lookup is cancelled and the request ends.
TEST_F(Names, ACancellationDoesNotWaitForTheLookup) {
    host.Flags().Set(features::kUseAsyncDnsClientForCurlHttpClient, "true");
    EXPECT_OK(FetchFrom("system.test"));
    bool failed = true;
    for (std::size_t successes = 0; failed; ++successes) {
        SCOPED_TRACE(successes);
        dns->waiting.Reset();
        const auto call = Start("http://slow.test/");
        ASSERT_OK(dns->waiting.Wait(kPatienceMs));
        FailNewAfter(successes);
        call->handle->Cancel();
        failed = !FailNewAfter(SIZE_MAX);
        EXPECT_TRUE(dns->token.IsCancellationRequested());
        const vek::result_t ended = call->handle->TimedWait(kPatienceMs);
        EXPECT_OK(ended);
        if (vek::Failed(ended))
            break;
        EXPECT_RESULT(call->Wait().result, vek::kOperationCancelled);
    }
    dns->slow.set(kLoopback);
}

bool IsModuleLoaded() {
    return ReadFile("/proc/self/maps").find("libwirehub.so") != std::string::npos;
}

/// A fixture that a test can end before it ends itself.
struct AbandonedLookup final : Names {
    void TestBody() override {
        systemDns.Pause();
        const auto call = Start("http://system.test/");
        EXPECT_TRUE(host.Traces().WaitFor(" Registered"));
        call->handle->Cancel();
        EXPECT_RESULT(call->Wait().result, vek::kOperationCancelled);
        client.reset();
        factory.reset();
        EXPECT_TRUE(host.Traces().Contains("Module has been pinned for the "));
    }
};

TEST(AbandonedResolver, KeepsTheModuleLoadedForAWhile) {
    AbandonedLookup().TestBody();
    EXPECT_TRUE(IsModuleLoaded());
    EXPECT_TRUE(Eventually([] { return !IsModuleLoaded(); }));
}

TEST(AbandonedResolver, LetsTheProcessExit) {
    AbandonedLookup().TestBody();
}

}  // namespace
}  // namespace wirehub::test
