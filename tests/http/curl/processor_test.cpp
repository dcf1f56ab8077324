#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "http/curl/processor/easy_handle_pool.h"
#include "http/curl/processor/request_processor.h"
#include "http/curl/request/login.h"
#include "support/http_client_fixture.h"
#include "support/http_server.h"
#include "support/process.h"
#include "support/test_host.h"

namespace wirehub::test {
namespace {

using http_client::AsyncHttpRequestProcessor;
using http_client::CurlHandles;
using http_client::EasyHandlePool;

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

// A transfer without a URL that tells how it ended.
struct EndingRequest final : vek::Implements<http_client::IAsyncHttpRequestProcessorCallback> {
    void OnStopRequestTransfer(CURLcode code) noexcept override { ended.set_value(code); }
    void Registered() noexcept override {}
    bool NeedImpersonation() noexcept override { return false; }

    CurlHandles handles;
    std::promise<CURLcode> ended;
};

// A transfer held back for a pause is the processor's from the start: it goes to libcurl only once the pause is over,
// and a cancellation or the processor's stop ends it meanwhile, without waiting for the pause.
TEST(Processor, ATransferHeldBackGoesAfterItsPauseAndEndsWhenCancelledOrStopped) {
    using namespace std::chrono_literals;
    const TestHost host;
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const auto processor =
        vek::MakeObject<AsyncHttpRequestProcessor>(host.Locator(), http_client::ImpersonationStrategy::kNone);
    std::thread thread([&] { processor->Run(); });

    const auto paused = vek::MakeObject<EndingRequest>();
    const auto start = std::chrono::steady_clock::now();
    processor->RegisterRequest(paused->handles.Easy(), paused, 100ms);
    EXPECT_EQ(paused->ended.get_future().get(), CURLE_URL_MALFORMAT);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);

    const auto cancelled = vek::MakeObject<EndingRequest>();
    std::future<CURLcode> end = cancelled->ended.get_future();
    processor->RegisterRequest(cancelled->handles.Easy(), cancelled, 1h);
    processor->CancelRequest(cancelled);
    ASSERT_EQ(end.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(end.get(), http_client::kCurlCancelled);

    // One that is still held back when the processor stops ends with it.
    const auto held = vek::MakeObject<EndingRequest>();
    std::future<CURLcode> stopped = held->ended.get_future();
    processor->RegisterRequest(held->handles.Easy(), held, 1h);
    processor->Stop();
    thread.join();
    ASSERT_EQ(stopped.wait_for(0s), std::future_status::ready);
    EXPECT_EQ(stopped.get(), http_client::kCurlCancelled);
    curl_global_cleanup();
}

std::size_t CollectBody(char* data, std::size_t size, std::size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

// An attempt that set a method, a body, headers, a login, callbacks and a share of pinned addresses leaves nothing of
// them in the handle that the next attempt gets.
TEST(EasyHandles, AKeptHandleIsAsNewForTheNextAttempt) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const HttpServer server(Echo);
    {
        std::string body;
        EasyHandlePool pool;
        CurlHandles first = pool.Take();
        CURL* const easy = first.Easy();
        const std::string port = std::to_string(server.Port());
        first.Set(CURLOPT_URL, ("http://pinned.test:" + port + "/x").c_str());
        first.PinAddresses(("pinned.test:" + port + ":127.0.0.1").c_str());
        first.Set(CURLOPT_CUSTOMREQUEST, "DELETE");
        first.Set(CURLOPT_POSTFIELDS, "abc");
        first.Set(CURLOPT_USERNAME, "user");
        first.Set(CURLOPT_PASSWORD, "secret");
        first.Headers().Append("X-Old: 1");
        first.Set(CURLOPT_HTTPHEADER, first.Headers().get());
        first.Set(CURLOPT_WRITEFUNCTION, &CollectBody);
        first.Set(CURLOPT_WRITEDATA, &body);
        ASSERT_EQ(curl_easy_perform(easy), CURLE_OK);
        EXPECT_EQ(body, "DELETEabc");
        pool.Give(std::move(first));

        CurlHandles second = pool.Take();
        ASSERT_EQ(second.Easy(), easy);
        std::string plainBody;
        second.Set(CURLOPT_URL, server.Url("/y").c_str());
        second.Set(CURLOPT_WRITEFUNCTION, &CollectBody);
        second.Set(CURLOPT_WRITEDATA, &plainBody);
        EXPECT_EQ(curl_easy_perform(second.Easy()), CURLE_OK);
        EXPECT_EQ(plainBody, "GET");
    }
    ASSERT_TRUE(server.WaitForRequests(2));
    EXPECT_TRUE(server.Requests()[0].Header("Authorization"));
    const SeenRequest plain = server.Requests()[1];
    EXPECT_EQ(plain.method, "GET");
    EXPECT_EQ(plain.target, "/y");
    EXPECT_EQ(plain.body, "");
    EXPECT_FALSE(plain.Header("X-Old"));
    EXPECT_FALSE(plain.Header("Authorization"));
    curl_global_cleanup();
}

// libcurl loads pinned addresses when the transfer begins, and a reset forgets only the option: an attempt that ended
// before its transfer began must leave them neither to the next attempt nor to the name cache that it uses.
TEST(EasyHandles, PinnedAddressesOfATransferThatNeverBeganAreForgotten) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const HttpServer server(Echo);
    {
        EasyHandlePool pool;
        CurlHandles first = pool.Take();
        CURL* const easy = first.Easy();
        const std::string port = std::to_string(server.Port());
        first.PinAddresses(("pinned.invalid:" + port + ":127.0.0.1").c_str());
        pool.Give(std::move(first));

        CurlHandles second = pool.Take();
        ASSERT_EQ(second.Easy(), easy);
        second.Set(CURLOPT_URL, ("http://pinned.invalid:" + port + "/").c_str());
        EXPECT_EQ(curl_easy_perform(second.Easy()), CURLE_COULDNT_RESOLVE_HOST);
    }
    EXPECT_TRUE(server.Requests().empty());
    curl_global_cleanup();
}

// The copies of one text that libcurl has made and not freed yet.
struct LiveCopies {
    static inline std::mutex mutex;
    static inline std::set<void*> copies;
    static inline const char* text = "a password of more than sixteen characters";

    static char* Duplicate(const char* original) {
        char* const copy = strdup(original);
        if (copy && std::strcmp(original, text) == 0) {
            const std::lock_guard lock(mutex);
            copies.insert(copy);
        }
        return copy;
    }

    static void Free(void* block) {
        {
            const std::lock_guard lock(mutex);
            copies.erase(block);
        }
        free(block);
    }

    static std::size_t Count() {
        const std::lock_guard lock(mutex);
        return copies.size();
    }
};

/// Whether an attempt that logged in had libcurl copy its password, and left no copy once its handle was kept. Exits
/// with 0 if so; in a process whose libcurl has not been initialised before.
[[noreturn]] void CheckThatTheKeptHandleHoldsNoCopyOfThePassword() {
    curl_global_init_mem(CURL_GLOBAL_DEFAULT, malloc, &LiveCopies::Free, realloc, &LiveCopies::Duplicate, calloc);
    const char* fault = nullptr;
    {
        const HttpServer server(Echo);
        EasyHandlePool pool;
        CurlHandles handles = pool.Take();
        http_client::ApplyHttpAuthOptions(nullptr, handles,
                                          {http_client::Login::Kind::kBasic, "user", LiveCopies::text});
        handles.Set(CURLOPT_URL, server.Url("/").c_str());
        handles.Set(CURLOPT_WRITEFUNCTION, &CollectBody);
        std::string body;
        handles.Set(CURLOPT_WRITEDATA, &body);
        if (curl_easy_perform(handles.Easy()) != CURLE_OK)
            fault = "the transfer failed";
        else if (LiveCopies::Count() == 0)
            fault = "libcurl made no copy of the password through the allocator";
        pool.Give(std::move(handles));
        if (!fault && LiveCopies::Count() != 0)
            fault = "the kept handle holds a copy of the password";
    }
    curl_global_cleanup();
    if (fault)
        std::fprintf(stderr, "%s\n", fault);
    std::exit(fault ? 1 : 0);
}

// libcurl copies a login's password for the transfer where no option reaches it; a kept handle would hold that copy
// until its next transfer, however long that takes. libcurl takes the allocator that tells of its copies only when it
// is first initialised, and a module that an earlier test has left loaded keeps it initialised: the check runs in a
// process of its own.
TEST(EasyHandles, AnAttemptThatLoggedInLeavesNoCopyOfThePassword) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CheckThatTheKeptHandleHoldsNoCopyOfThePassword(), testing::ExitedWithCode(0), "");
}

// A reset keeps the system's error of a refused connection; the attempt after it, which fails for want of a name, has
// none of its own to report.
TEST(EasyHandles, TheNextAttemptReportsNoSystemErrorOfAnEarlierOne) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    {
        EasyHandlePool pool;
        CurlHandles refused = pool.Take();
        refused.Set(CURLOPT_URL, ("http://127.0.0.1:" + std::to_string(FreePort()) + "/").c_str());
        ASSERT_EQ(curl_easy_perform(refused.Easy()), CURLE_COULDNT_CONNECT);
        ASSERT_NE(http_client::GetCurlNumber(refused.Easy(), CURLINFO_OS_ERRNO), 0);
        pool.Give(std::move(refused));

        CurlHandles unnamed = pool.Take();
        unnamed.Set(CURLOPT_URL, "http://unknown.invalid/");
        ASSERT_EQ(curl_easy_perform(unnamed.Easy()), CURLE_COULDNT_RESOLVE_HOST);
        EXPECT_EQ(http_client::GetCurlNumber(unnamed.Easy(), CURLINFO_OS_ERRNO), 0);
    }
    curl_global_cleanup();
}

}  // namespace
}  // namespace wirehub::test
