#include <random>
#include <thread>

#include "support/http_client_fixture.h"
#include "support/nginx.h"
#include "vek/trace/to_text.h"

namespace wirehub::test {
namespace {

/// Counts its completions, keeps the result, and notes a success whose body is not one of the server's.
class Probe final : public vek::Implements<IAsyncHttpRequestCallback3> {
public:
    static constexpr std::size_t kSmall = 100;
    static constexpr std::size_t kLarge = 200'000;

    vek::result_t RequestCompleted(vek::result_t result, const AsyncHttpResponse* response) override {
        this->result = result;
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
    std::atomic<vek::result_t> result = vek::kNotInitialized;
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

    /// Starts a request, whose result the probe keeps whether or not it started.
    vek::objptr_t<Probe> Launch(IHttpClientAsync2& through, std::string_view target) const {
        auto probe = vek::MakeObject<Probe>();
        probe->result = through.Request(server.Url(target), options, HttpMethod::kGet, nullptr, probe->sink.get(),
                                        probe.get(), probe->handle.put());
        return probe;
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
            ASSERT_OK(probe->result);
            probes.push_back(probe);
            if (random() % 4 == 0 && target != "/slow") {
                ASSERT_OK(probe->handle->TimedWait(kPatienceMs));
            }
            // The host lets go of some requests while they run; their callbacks still count.
            if (random() % 4 == 0)
                probe->handle = nullptr;
            const auto& recent = probes[probes.size() - 1 - random() % std::min<std::size_t>(probes.size(), 4)];
            if (random() % 4 == 0 && recent->handle)
                recent->handle->Cancel();
        }
    }

    /// Makes a factory and a client and fetches through them. Returns the first failure, or the request's result.
    vek::result_t CreateAndFetch() const {
        vek::objptr_t<IHttpClientFactory3> selector;
        vek::objptr_t<IHttpClientAsync2> fresh;
        if (const vek::result_t made = host.TryCreate(kHttpFactorySelectorClassId, selector); vek::Failed(made))
            return made;
        if (const vek::result_t made = selector->CreateHttpClient(config, fresh.put()); vek::Failed(made))
            return made;
        const auto probe = Launch(*fresh, "/moved");
        if (vek::Failed(probe->result))
            return probe->result;
        EXPECT_OK(probe->handle->TimedWait(kPatienceMs));
        EXPECT_EQ(probe->completions, 1);
        return probe->result;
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
    const auto expectOneCompletionEach = [&](std::string_view when) {
        for (const auto& probes : probesOfThreads) {
            for (const auto& probe : probes)
                EXPECT_EQ(probe->completions, 1) << when << ", seed " << seed;
        }
    };
    expectOneCompletionEach("as the clients go");
    for (const auto& probes : probesOfThreads)
        EXPECT_TRUE(std::ranges::any_of(probes, [](const auto& probe) { return probe->succeeded.load(); }));

    // A second completion may come late, from a thread of the module or of the host.
    for (const auto& probes : probesOfThreads) {
        for (const auto& probe : probes)
            probe->handle = nullptr;
    }
    factory = nullptr;
    host.Shutdown();
    EXPECT_TRUE(Eventually([this] { return host.Module().CanUnload(); }));
    expectOneCompletionEach("once the module is idle");
}

// A run that meets the failure must say so: a success would hide it, and a network error would misname it. Each run
// must also give back all that it took.
TEST_P(Robustness, EachHostAllocationMayFail) {
    SelectStack(host, GetParam());
    for (const auto& [protocol, name] :
         {std::pair{HttpProtocolVersion::kHttp11, "HTTP/1.1"}, std::pair{HttpProtocolVersion::kHttp2, "HTTP/2"}}) {
        config.httpProtocolVertion = protocol;
        for (std::size_t successes = 0;; ++successes) {
            const std::size_t failing = host.Allocator().Requests() + successes;
            const std::size_t liveBefore = host.Allocator().LiveBlocks();
            host.Allocator().FailAfter(successes);
            const vek::result_t result = CreateAndFetch();
            const vek::string_t when = vek::trace::ToText("when allocation ", successes, " failed, on ", name);
            EXPECT_TRUE(Eventually([&] { return host.Allocator().LiveBlocks() == liveBefore; }))
                << host.Allocator().LiveBlocks() << " blocks live, not " << liveBefore << ", " << when;
            if (host.Allocator().Requests() <= failing) {
                EXPECT_OK(result);
                EXPECT_GT(successes, 1u);
                break;
            }
            EXPECT_RESULT(result, vek::kOutOfMemory) << when;
        }
    }
}

WIREHUB_ON_BOTH_STACKS(Robustness);

}  // namespace
}  // namespace wirehub::test
