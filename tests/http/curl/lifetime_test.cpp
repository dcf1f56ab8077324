#include <wirehub/http_feature_flags.h>

#include <thread>

#include "curl_test.h"

namespace wirehub::test {
namespace {

using Lifetime = CurlTest;

constexpr const char* kThreadStarted = "processing thread started";

TEST_F(Lifetime, ACancellationAtAnyMomentGivesOneCallback) {
    const HttpServer server(
        [](const SeenRequest& request) { return request.target == "/" ? Redirect(302, "/end") : Echo(request); },
        {.tls = pki.files});
    for (int delay = 0; delay < 300; ++delay) {
        const auto call = Start(server.Url());
        std::this_thread::sleep_for(std::chrono::microseconds(delay * delay / 20));
        EXPECT_OK(call->handle->Cancel());
        const Answer answer = call->Wait();
        if (answer.result == vek::kOk)
            EXPECT_EQ(answer.status, 200u);
        else
            EXPECT_RESULT(answer.result, vek::kOperationCancelled);
        EXPECT_OK(call->handle->Cancel());
    }
}

TEST_F(Lifetime, ReleasingAClientEndsItsRequestsWhoseHandlesLiveOn) {
    const HttpServer server(Stall);
    for (const char* disableWakeup : {"false", "true"}) {
        host.Flags().Set(features::kCurlDisableWakeup, disableWakeup);
        config.flags = http_client_flags::kUseLocalSslSessionCache;
        const std::size_t before = server.Requests().size();
        const vek::objptr_t<Call> calls[] = {Start(server.Url()), Start(server.Url())};
        EXPECT_OK(client->Request(server.Url(), options, HttpMethod::kGet, nullptr, nullptr, nullptr, nullptr));
        ASSERT_TRUE(server.WaitForRequests(before + 3));
        HttpProgressInfo progress;
        EXPECT_RESULT(calls[0]->handle->TimedWait(0), vek::kOperationTimeout);
        EXPECT_RESULT(calls[0]->handle->GetRequestProgress(progress), vek::kFalse);

        client.reset();
        for (const auto& call : calls) {
            EXPECT_OK(call->handle->TimedWait(0));
            EXPECT_RESULT(call->Wait().result, vek::kOperationCancelled);
            EXPECT_OK(call->handle->Cancel());
        }
    }
    EXPECT_FALSE(host.Traces().Contains("Module has been pinned"));
}

TEST_F(Lifetime, ClientsShareAThreadAndItsConnectionLimitAsConfigured) {
    const HttpServer server(Echo);
    config.maximumConnections = 2;
    std::vector<vek::objptr_t<Call>> calls;
    const vek::objptr_t<IHttpClientAsync2> clients[] = {NewClient(), NewClient()};
    for (int i = 0; i < 40; ++i) {
        client = clients[i % 2];
        calls.push_back(Start(server.Url()));
    }
    for (const auto& call : calls)
        EXPECT_EQ(call->Wait().status, 200u);
    EXPECT_LE(server.Connections(), 2u);
    EXPECT_EQ(host.Traces().Count(kThreadStarted), 1u);

    config.maximumConnections = 3;
    NewClient();
    config.flags = http_client_flags::kUseLocalSslSessionCache;
    NewClient();
    EXPECT_TRUE(host.Traces().WaitFor(kThreadStarted, 3));
    client.reset();
    EXPECT_EQ(host.Traces().Count("processing thread finished"), 1u);
}

/// The host's pools, which refuse one task after a number of others.
struct RefusingPools final : vek::Implements<vek::IThreadPoolFactory> {
    struct Pool final : vek::Implements<vek::IThreadPool> {
        vek::result_t AddTask(vek::IThreadPoolTask* task, vek::IRequestController** handle) override {
            return owner->accepted-- == 0 ? vek::kInsufficientResources : real->AddTask(task, handle);
        }

        vek::result_t Shutdown() override { return real->Shutdown(); }

        vek::objptr_t<RefusingPools> owner;
        vek::objptr_t<vek::IThreadPool> real;
    };

    vek::result_t CreateThreadPool(const vek::ThreadPoolSettings& settings, vek::IThreadPoolContextFactory* contexts,
                                   vek::IThreadPool** out) override {
        auto pool = vek::MakeObject<Pool>();
        pool->owner = this;
        real->CreateThreadPool(settings, contexts, pool->real.put());
        *out = pool.detach();
        return vek::kOk;
    }

    vek::objptr_t<vek::IThreadPoolFactory> real;
    std::atomic<int> accepted = -1;
};

TEST_F(Lifetime, ARequestEndsOnceWhenThePoolRefusesAStep) {
    const HttpServer server(Echo);
    const auto pools = vek::MakeObject<RefusingPools>();
    pools->real = vek::TryGetInterface<vek::IThreadPoolFactory>(host.Locator());
    host.Locator()->Register<vek::IThreadPoolFactory>(pools);
    pools->accepted = 0;
    EXPECT_RESULT(ResultOf([&] { return NewClient(); }), vek::kInsufficientResources);
    NewClient();

    pools->accepted = 0;
    EXPECT_RESULT(client->Request(server.Url(), options, HttpMethod::kGet, nullptr, nullptr, nullptr, nullptr),
                  vek::kInsufficientResources);
    pools->accepted = 1;
    EXPECT_RESULT(Fetch(server.Url()).result, vek::kInsufficientResources);
    EXPECT_OK(Fetch(server.Url()).result);
}

}  // namespace
}  // namespace wirehub::test
