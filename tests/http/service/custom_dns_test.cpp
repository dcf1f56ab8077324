#include <vek/pplx.h>
#include <wirehub/http_result.h>

#include "http/service/async_custom_dns_resolver_wrapper.h"
#include "support/test_host.h"
#include "tasks/io_context_thread_pool.h"
#include "vek/sync/event.h"

namespace wirehub::test {
namespace {

struct Resolver final : vek::Implements<ICustomDnsResolver> {
    vek::result_t ResolveDomainName(vek::string_view_t host, std::uint32_t timeoutMs, AddressList& addresses) override {
        if (host == "slow") {
            entered.Set();
            release.Wait();
        }
        addresses.push_back(vek::network::IpAddress::FromIpv4(timeoutMs));
        return host == "bad" ? vek::kNotSupported : vek::kOk;
    }

    vek::Event entered;
    vek::Event release;
};

TEST(CustomDns, EndsWithTheResolversAnswerOrAtOnceWhenCancelled) {
    TestHost host;
    // The tasks outlive the I/O thread, so that their exceptions are freed on the thread that has read them.
    std::vector<pplx::task<AddressList>> awaited;
    const auto resultOf = [&](pplx::task<AddressList> task) {
        return ResultOf([&] { return awaited.emplace_back(task).get(); });
    };
    const auto io = tasks::CreateIoContextThreadPool(host.Locator(), "test");
    const auto resolver = vek::MakeObject<Resolver>();
    const auto dns = vek::MakeObject<http_client::AsyncCustomDnsResolverWrapper>(host.Locator(), resolver.get(),
                                                                                 &io->GetScheduler());

    EXPECT_EQ(dns->ResolveAsync({"a"}).get().at(0).ToIpv4(), 10'000u);
    EXPECT_EQ(dns->ResolveAsync({"a", {}, 2500}).get().at(0).ToIpv4(), 2500u);
    EXPECT_RESULT(resultOf(dns->ResolveAsync({"bad"})), kCouldntResolveHost);

    const vek::CancellationSource source;
    const auto slow = dns->ResolveAsync({"slow", source.GetToken()});
    resolver->entered.Wait();
    source.RequestCancel();
    EXPECT_RESULT(resultOf(slow), vek::kOperationCancelled);
    EXPECT_RESULT(resultOf(dns->ResolveAsync({"a", source.GetToken()})), vek::kOperationCancelled);
    resolver->release.Set();
}

}  // namespace
}  // namespace wirehub::test
