#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "http/curl/processor/request_processor.h"
#include "support/test_host.h"

namespace wirehub::test {
namespace {

using http_client::AsyncHttpRequestProcessor;
using http_client::CurlHandles;

// The tick meter traces each turn of the processing loop.
constexpr const char* kTurn = "httpcli\ttick ";

// A transfer without a URL, which libcurl fails in the first turn; its end retires the handles on the processing
// thread, and notes how many turns the loop had made by then.
struct FailingRequest final : vek::Implements<http_client::IAsyncHttpRequestProcessorCallback> {
    FailingRequest(AsyncHttpRequestProcessor& processor, const TraceLog& traces)
        : processor(processor), traces(traces) {}

    void OnStopRequestTransfer(CURLcode) noexcept override {
        turnsAtEnd.set_value(traces.Count(kTurn));
        processor.Retire(std::move(handles));
    }
    void Registered() noexcept override {}
    bool NeedImpersonation() noexcept override { return false; }

    AsyncHttpRequestProcessor& processor;
    const TraceLog& traces;
    CurlHandles handles;
    std::promise<std::size_t> turnsAtEnd;
};

// Should the next task arrive before the loop goes to wait, one turn serves both, and a loop that turned for its
// retired handles would pass too: the test can miss the fault, but never fails without it.
TEST(Processor, RetiredHandlesGiveTheLoopNoTurnOfTheirOwn) {
    const TestHost host;
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const auto processor =
        vek::MakeObject<AsyncHttpRequestProcessor>(host.Locator(), http_client::ImpersonationStrategy::kNone);
    std::thread thread([&] { processor->Run(); });
    const auto request = vek::MakeObject<FailingRequest>(*processor, host.Traces());
    processor->RegisterRequest(request->handles.Easy(), request);
    const std::size_t turnsAtEnd = request->turnsAtEnd.get_future().get();

    // The next turn is the one that this task makes: the retired handles did not make one before it.
    processor->CancelRequest(request);
    ASSERT_TRUE(host.Traces().WaitFor("ProcessTask 0", 2));
    EXPECT_EQ(host.Traces().Count(kTurn), turnsAtEnd + 1);

    processor->Stop();
    thread.join();
    curl_global_cleanup();
}

}  // namespace
}  // namespace wirehub::test
