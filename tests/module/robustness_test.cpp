#include <random>
#include <thread>

#include "support/http_client_fixture.h"
#include "support/nginx.h"

namespace wirehub::test {
namespace {

/// Counts its completions, and notes a success whose body is not one of the server's.
class Probe final : public vek::Implements<IAsyncHttpRequestCallback3> {
public:
    static constexpr std::size_t kSmall = 100;
    static constexpr std::size_t kLarge = 200'000;

    vek::result_t RequestCompleted(vek::result_t result, const AsyncHttpResponse* response) override {
        succeeded = vek::Succeeded(result);
        if (succeeded) {
            EXPECT_EQ(response->statusCode, 200u);
            EXPECT_THAT(sink->Content().size(), testing::AnyOf(kSmall, kLarge));
        }
        ++completions;
        return vek::kOk;
    }

    const vek::objptr_t<vek::MemoryIo> sink = vek::MakeObject<vek::MemoryIo>();
    vek::objptr_t<IAsyncHttpRequestController> handle;
    std::atomic<bool> succeeded = false;
    std::atomic<int> completions = 0;
};

class Robustness : public BothStacksTest {
protected:
    Robustness() {
        server.Publish("small", std::string(Probe::kSmall, 's'));
        server.Publish("large", std::string(Probe::kLarge, 'l'));
        server.Publish("slow", std::string(Probe::kLarge, 'l'));
        Trust(pki.root);
    }

    /// Null when the request did not start.
    vek::objptr_t<Probe> Launch(IHttpClientAsync2& through, std::string_view target) const {
        auto probe = vek::MakeObject<Probe>();
        const vek::result_t result = through.Request(server.Url(target), options, HttpMethod::kGet, nullptr,
                                                     probe->sink.get(), probe.get(), probe->handle.put());
        return vek::Succeeded(result) ? probe : nullptr;
    }

    /// The life of one client: it starts requests, cancels and awaits some, and is released with the rest running.
    void Churn(std::mt19937& random, std::vector<vek::objptr_t<Probe>>& probes) const {
        static constexpr const char* kTargets[] = {"/small", "/small", "/large", "/moved", "/reset", "/slow"};
        HttpClientConfig own = config;
        own.httpProtocolVertion = random() % 2 ? HttpProtocolVersion::kHttp2 : HttpProtocolVersion::kHttp11;
        vek::objptr_t<IHttpClientAsync2> churned;
        ASSERT_OK(factory->CreateHttpClient(own, churned.put()));

        for (int request = 0; request < 20; ++request) {
            const std::string_view target = kTargets[random() % std::size(kTargets)];
            const auto probe = Launch(*churned, target);
            ASSERT_TRUE(probe);
            probes.push_back(probe);
            if (random() % 4 == 0)
                probes[probes.size() - 1 - random() % std::min<std::size_t>(probes.size(), 4)]->handle->Cancel();
            if (random() % 4 == 0 && target != "/slow") {
                ASSERT_OK(probe->handle->TimedWait(kPatienceMs));
            }
        }
    }

    /// Makes a factory and a client and fetches through them. Returns whether all of that succeeded.
    bool CreateAndFetch() const {
        vek::objptr_t<IHttpClientFactory3> selector;
        vek::objptr_t<IHttpClientAsync2> fresh;
        if (vek::Failed(host.TryCreate(kHttpFactorySelectorClassId, selector)) ||
            vek::Failed(selector->CreateHttpClient(config, fresh.put())))
            return false;
        const auto probe = Launch(*fresh, "/moved");
        if (!probe)
            return false;
        EXPECT_OK(probe->handle->TimedWait(kPatienceMs));
        EXPECT_EQ(probe->completions, 1);
        return probe->succeeded;
    }

    const Nginx server{{.tls = pki.files, .http2 = true, .directives = R"(
        reset_timedout_connection on;
        location /moved { return 302 /small; }
        location /reset { return 444; }
        location /slow { limit_rate 1; })"}};
};

TEST_P(Robustness, EachRequestCompletesOnceUnderCancelsReleasesAndResets) {
    const unsigned seed = std::random_device()();
    std::vector<std::vector<vek::objptr_t<Probe>>> probesOfThreads(3);
    {
        std::vector<std::jthread> threads;
        for (auto& probes : probesOfThreads) {
            threads.emplace_back([this, &probes, random = std::mt19937(seed + threads.size())]() mutable {
                for (int round = 0; round < 8; ++round)
                    Churn(random, probes);
            });
        }
    }
    for (const auto& probes : probesOfThreads) {
        for (const auto& probe : probes)
            EXPECT_EQ(probe->completions, 1) << "seed " << seed;
        EXPECT_TRUE(std::ranges::any_of(probes, [](const auto& probe) { return probe->succeeded.load(); }));
    }
}

// The host itself reports, when it goes, what any of the rounds has leaked.
TEST_P(Robustness, EachHostAllocationMayFail) {
    SelectStack(host, GetParam());
    for (std::size_t successes = 0;; ++successes) {
        const std::size_t failing = host.Allocator().Requests() + successes;
        host.Allocator().FailAfter(successes);
        const bool succeeded = CreateAndFetch();
        if (host.Allocator().Requests() <= failing) {
            EXPECT_TRUE(succeeded);
            EXPECT_GT(successes, 1u);
            break;
        }
    }
}

WIREHUB_ON_BOTH_STACKS(Robustness);

}  // namespace
}  // namespace wirehub::test
