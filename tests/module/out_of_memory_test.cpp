#include <wirehub/ssl_session_cache.h>

#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <thread>

#include "support/failing_new.h"
#include "support/http_client_fixture.h"
#include "support/nginx.h"
#include "vek/trace/to_text.h"

// The module takes operator new from the program. Here it fails at each call in turn, on whichever thread makes it,
// over the life of one client and over its release; then memory comes back, and the module must be as it was.

namespace wirehub::test {
namespace {

/// Keeps what it is told and allocates nothing, since it runs while memory fails.
class Probe final : public vek::Implements<IAsyncHttpRequestCallback3> {
public:
    vek::result_t RequestCompleted(vek::result_t result, const AsyncHttpResponse*) override {
        this->result = result;
        ++completions;
        return vek::kOk;
    }

    const vek::objptr_t<vek::MemoryIo> sink = vek::MakeObject<vek::MemoryIo>();
    vek::objptr_t<IAsyncHttpRequestController> handle;
    std::atomic<vek::result_t> result = vek::kNotInitialized;
    std::atomic<int> completions = 0;
};

/// Ends the process, saying where, when a step of the sweep hangs: a test that waits forever shows nothing.
class HangWatch {
public:
    explicit HangWatch(std::string what) : m_what(std::move(what)), m_thread([this] { Watch(); }) {}
    ~HangWatch() {
        {
            const std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_changed.notify_one();
        m_thread.join();
    }

private:
    static constexpr auto kPatience = std::chrono::milliseconds(2 * kPatienceMs);

    void Watch() {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, kPatience, [this] { return m_done; })) {
            std::cerr << "Hangs: " << m_what << std::endl;
            std::abort();
        }
    }

    const std::string m_what;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_done = false;
    std::thread m_thread;
};

/// A number from the environment, to run a sweep by hand: WIREHUB_SWEEP_STRIDE tries every so many calls, and
/// WIREHUB_SWEEP_FROM starts at a call. WIREHUB_SWEEP_ALL goes on past a failure, and WIREHUB_SWEEP_TRACE keeps traces.
std::size_t FromEnvironment(const char* name, std::size_t otherwise) {
    const char* const value = std::getenv(name);
    return value && std::atoi(value) > 0 ? std::atoi(value) : otherwise;
}

class OutOfMemory : public BothStacksTest {
protected:
    /// What the host holds of one client's life.
    struct Life {
        vek::objptr_t<ISslSessionCache> cache;
        vek::objptr_t<IHttpClientFactory3> selector;
        vek::objptr_t<IHttpClientAsync2> client;
        vek::objptr_t<Probe> probe;
    };

    // Traces are off: they would make a sweep many times longer.
    OutOfMemory() : BothStacksTest(std::getenv("WIREHUB_SWEEP_TRACE") ? vek::TraceLevel::kVerbose : vek::TraceLevel{}) {
        // Each life brings its own.
        factory = nullptr;
        host.Locator()->Register<ISslSessionCache>(nullptr);
        server.Publish("small", "small");
        options.requestTimeoutMs = kRequestTimeoutMs;
        options.connectTimeoutMs = kRequestTimeoutMs;
    }

    /// Sweeps the failure over each call of operator new that `step` makes, as long as it makes more than the failure.
    /// `step` returns how it ended, which must be a success or kOutOfMemory. Returns the calls of the last, whole run.
    std::size_t Sweep(std::string_view name, const std::function<vek::result_t()>& arrange,
                      const std::function<vek::result_t()>& step, const std::function<void(std::string_view)>& check) {
        const std::size_t stride = FromEnvironment("WIREHUB_SWEEP_STRIDE", 1);
        for (std::size_t successes = FromEnvironment("WIREHUB_SWEEP_FROM", 0);; successes += stride) {
            const vek::string_t when = vek::trace::ToText(name, ", operator new failing after ", successes);
            SCOPED_TRACE(when);
            const HangWatch watch(std::string(when.begin(), when.end()));
            if (const vek::result_t arranged = arrange(); arranged != vek::kOk) {
                EXPECT_OK(arranged);
                return 0;
            }
            FailAnyNewAfter(successes);
            vek::result_t result = vek::kNotInitialized;
            try {
                result = step();
            } catch (const std::bad_alloc&) {
                // The host's own allocation failed.
                result = vek::kOutOfMemory;
            }
            const std::size_t calls = FailAnyNewAfter(SIZE_MAX);
            const bool failed = calls > successes;
            if (!failed) {
                EXPECT_OK(result);
            } else if (result != vek::kOk) {
                EXPECT_RESULT(result, vek::kOutOfMemory);
            }
            check(when);
            if (!failed || (testing::Test::HasFailure() && !std::getenv("WIREHUB_SWEEP_ALL")))
                return calls;
        }
    }

    /// Through a new selector of the stack and a client of its own: the host's part of a life.
    vek::result_t Begin(Life& life, HttpStack stack) {
        SelectStack(host, stack);
        if (const vek::result_t made = host.TryCreate(kSslSessionCacheClassId, life.cache); vek::Failed(made))
            return made;
        host.Locator()->Register<ISslSessionCache>(life.cache);
        if (const vek::result_t made = host.TryCreate(kHttpFactorySelectorClassId, life.selector); vek::Failed(made))
            return made;
        if (const vek::result_t made = life.selector->CreateHttpClient(config, life.client.put()); vek::Failed(made))
            return made;
        return Fetch(life);
    }

    /// One request through the life's client, to its end.
    vek::result_t Fetch(Life& life) {
        life.probe = vek::MakeObject<Probe>();
        if (const vek::result_t started =
                life.client->Request(server.Url("/small"), options, HttpMethod::kGet, nullptr, life.probe->sink.get(),
                                     life.probe.get(), life.probe->handle.put());
            vek::Failed(started))
            return started;
        if (const vek::result_t ended = life.probe->handle->TimedWait(kPatienceMs); ended != vek::kOk)
            return ended;
        EXPECT_EQ(life.probe->completions, 1);
        return life.probe->result;
    }

    void End(Life& life) {
        host.Locator()->Register<ISslSessionCache>(nullptr);
        life = {};
    }

    /// A new life fetches on either stack, and once it has gone nothing of the module is left.
    void ExpectFreshLivesFetch(std::string_view when) {
        for (const HttpStack stack :
             {GetParam(), GetParam() == HttpStack::kEngine ? HttpStack::kCurl : HttpStack::kEngine}) {
            Life fresh;
            EXPECT_OK(Begin(fresh, stack)) << when;
            End(fresh);
        }
        EXPECT_TRUE(Eventually([this] { return host.Module().CanUnload(); })) << "objects are left, " << when;
    }

    void SweepOneLife(HttpProtocolVersion protocol) {
        config.httpProtocolVertion = protocol;
        Life life;
        const std::size_t calls = Sweep(
            "a life", [] { return vek::kOk; }, [&] { return Begin(life, GetParam()); },
            [&](std::string_view when) {
                // The same client, when there is one, fetches as if nothing had happened.
                if (life.client) {
                    EXPECT_OK(Fetch(life)) << when;
                }
                End(life);
                ExpectFreshLivesFetch(when);
            });
        // So many that the module's allocations are among them, not the host's alone.
        EXPECT_GT(calls, kFewestCallsOfALife);
    }

    /// Far fewer than the module makes in a life on either stack, but more than the host's part.
    static constexpr std::size_t kFewestCallsOfALife = 40;
    /// Short enough that a request left to its time-out shows as such within the patience of a step.
    static constexpr std::uint32_t kRequestTimeoutMs = 5'000;

    const Nginx server{{.tls = pki.files, .http2 = true}};
};

TEST_P(OutOfMemory, EachNewOfALifeOverHttp11MayFail) {
    SweepOneLife(HttpProtocolVersion::kHttp11);
}

TEST_P(OutOfMemory, EachNewOfALifeOverHttp2MayFail) {
    SweepOneLife(HttpProtocolVersion::kHttp2);
}

TEST_P(OutOfMemory, EachNewOfAReleaseMayFail) {
    for (const HttpProtocolVersion protocol : {HttpProtocolVersion::kHttp2, HttpProtocolVersion::kHttp11}) {
        config.httpProtocolVertion = protocol;
        Life life;
        Sweep(
            protocol == HttpProtocolVersion::kHttp2 ? "a release over HTTP/2" : "a release over HTTP/1.1",
            [&] { return Begin(life, GetParam()); },
            [&] {
                End(life);
                // The module ends what the client held on threads of its own: the release is over once nothing is left.
                return Eventually([this] { return host.Module().CanUnload(); }) ? vek::kOk : vek::kNotReady;
            },
            [&](std::string_view when) { ExpectFreshLivesFetch(when); });
    }
}

WIREHUB_ON_BOTH_STACKS(OutOfMemory);

}  // namespace
}  // namespace wirehub::test
