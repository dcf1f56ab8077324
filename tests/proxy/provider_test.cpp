/*
 * Checks how the provider turns a URL into a proxy list: which mode, source or default proxy
 * answers, what is cached and for how long, and how parallel requests share one detection. Most
 * tests call the fixture's Resolve and then read the detector's count, since a count that stands
 * still shows that the answer came without a new detection. Events in the detector and in a tracer
 * hold threads at chosen points, so the overlapping cases don't depend on luck. Two tests do
 * without the fixture: one watches a real network interface, the other drives the cache alone with
 * a clock of its own.
 */
#include <wirehub/network_info.h>

#include <future>
#include <thread>

#include "host/network_services.h"
#include "proxy/settings_cache.h"
#include "proxy_fixtures.h"
#include "support/dnsmasq.h"
#include "support/network_namespace.h"
#include "support/process.h"

namespace wirehub::test {
namespace {

class Provider : public ProviderFixture {
protected:
    /// Starts a resolution that stays in the detector until the test lets it proceed.
    std::future<std::string> ResolveSlowly() {
        // Has to come before the thread starts, or the detector could run straight through. The
        // wait on entered then proves that the detection is under way, provided that no earlier
        // detection has left that event set.
        detector->proceed.Reset();
        auto answer = std::async(std::launch::async, [this] { return Resolve(); });
        EXPECT_OK(detector->entered.Wait(kPatienceMs));
        return answer;
    }
};

// Stands in for the network notifications and keeps the one subscriber, so that a test can raise a
// change itself and see whether the provider unsubscribes.
struct NetworkEvents final : vek::Implements<INetworkConnectionEventsSubscription> {
    vek::result_t Subscribe(INetworkConnectionEvents* events) override {
        subscriber = events;
        return vek::kOk;
    }

    vek::result_t Unsubscribe(INetworkConnectionEvents*) override {
        subscriber.reset();
        return vek::kOk;
    }

    vek::objptr_t<INetworkConnectionEvents> subscriber;
};

/// Passes every record on, and holds the thread that writes one with `fragment` until the test lets it go.
class HoldingTracer final : public vek::Implements<vek::ITracer> {
public:
    HoldingTracer(vek::ITracer* next, std::string fragment) : m_next(next), m_fragment(std::move(fragment)) {}

    vek::result_t GetMessageBuffer(vek::TraceLevel level, char** buffer, std::uint32_t size) noexcept override {
        return m_next->GetMessageBuffer(level, buffer, size);
    }

    vek::result_t CommitMessage(char* buffer, std::uint32_t length) noexcept override {
        // Searched before the buffer is passed on, because the next tracer may reuse it once the
        // record is committed.
        const bool hold = std::string_view(buffer, length).find(m_fragment) != std::string_view::npos;
        const vek::result_t result = m_next->CommitMessage(buffer, length);
        if (hold) {
            held.Set();
            // The wait has a limit, so a test that fails before it sets release does not hang the
            // writing thread.
            release.Wait(kPatienceMs);
        }
        return result;
    }

    // Both events reset themselves when a wait succeeds, so one tracer can hold a thread again in
    // a later round.
    vek::Event held{vek::Event::Mode::kAutoReset};
    vek::Event release{vek::Event::Mode::kAutoReset};

private:
    const vek::objptr_t<vek::ITracer> m_next;
    const std::string m_fragment;
};

TEST_F(Provider, CachesBySchemeAndHostUntilTheSettingsChange) {
    // User, port and path differ, and the last URL has no scheme, yet all three count as http with
    // host t and share one detection.
    for (const char16_t* url : {u"http://t/", u"http://u:hunter2@t:81/x?y", u"t:82"})
        EXPECT_EQ(Resolve(url), "a:1 b:2");
    EXPECT_EQ(detector->detections, 1);
    Resolve(u"https://t/");
    EXPECT_EQ(detector->detections, 2);

    // A new cache timeout leaves the entries alone, so the count stays at 2. Changing useIE clears
    // them, and the next call detects again.
    settings.cacheTimeout = 200'000;
    EXPECT_OK(Apply());
    Resolve();
    EXPECT_EQ(detector->detections, 2);
    settings.useIE = false;
    EXPECT_OK(Apply());
    Resolve();
    EXPECT_EQ(detector->detections, 3);

    EXPECT_EQ(Resolve(u"file:///x"), "0x80000151");
    EXPECT_OK(provider->UpdateProxy(u"http://u:hunter2@t/", kA));
    EXPECT_FALSE(host.Traces().Contains("hunter2"));
}

TEST_F(Provider, ModesDecideWhoAnswersAndWhoBorrowsTheLogin) {
    settings.proxy = WithLogin({u"B", 9}, u"joe");
    // The default proxy is B:9 with joe. kManual returns it as it is, and kAuto lends its login to
    // both detected proxies. kAuto2 lends it to b:2 alone, whose host matches B although case and
    // port differ. An unknown mode is accepted by SetSettings and fails on resolving.
    const std::pair<ProxyMode, const char*> cases[] = {
        {ProxyMode::kDisabled, ""},         {ProxyMode::kManual, "joe@B:9"}, {ProxyMode::kAuto, "joe@a:1 joe@b:2"},
        {ProxyMode::kAuto2, "a:1 joe@b:2"}, {ProxyMode{7}, "0x80000151"},
    };
    for (const auto& [mode, expected] : cases) {
        settings.mode = mode;
        EXPECT_OK(Apply());
        EXPECT_EQ(Resolve(), expected);
    }

    settings = {.mode = ProxyMode::kManual};
    EXPECT_RESULT(Apply(), vek::kInvalidArgument);
    settings.proxy = WithLogin({u"::1", 3}, u"joe");
    EXPECT_OK(Apply());
    EXPECT_EQ(Resolve(u"http://192.168.1.1"), "");
    EXPECT_EQ(Resolve(u"http://198.51.100.7"), "joe@[::1]:3");

    // The 5 is a marker: it is still there afterwards, so GetSettings leaves detectorFlags alone.
    // The login set in plain form comes back encrypted, which is why Show prints no user name.
    ProxyProviderSettings read{.detectorFlags = 5};
    EXPECT_OK(As<IProxySettingsProviderSettings>()->GetSettings(&read));
    EXPECT_EQ(Show({read.proxy}), "[::1]:3");
    EXPECT_TRUE(read.proxy.credentials.password.empty());
    EXPECT_FALSE(read.proxy.credentials.encryptedPassword.empty());
    EXPECT_EQ(read.detectorFlags, 5u);
}

TEST_F(Provider, AFailedDetectionUsesTheDefaultProxyOrCachesTheFailureAndATimedOutOneIsDirect) {
    detector->result = vek::kNotReady;
    EXPECT_EQ(Resolve(), "0x80000063");
    // The second code differs from the first because this failure is read from the cache, not from
    // the detector.
    EXPECT_EQ(Resolve(), "0x80000071");

    settings.proxy = {u"d", 4};
    EXPECT_OK(Apply());
    EXPECT_EQ(Resolve(), "d:4");

    // As the detector answers when its time runs out.
    detector->result = vek::kFalse;
    detector->answer.clear();
    for (const bool withDefault : {true, false}) {
        settings.proxy = withDefault ? ProxySettings{u"d", 4} : ProxySettings{};
        EXPECT_OK(Apply());
        // Each pass has a host of its own, so the second cannot be served from the entry of the
        // first.
        const vek::wstring_view_t url = withDefault ? u"http://slow-a/" : u"http://slow-b/";
        const int detections = detector->detections;
        EXPECT_EQ(Resolve(url), "") << withDefault;
        EXPECT_EQ(Resolve(url), "") << "cached as a success";
        EXPECT_EQ(detector->detections, detections + 1);
    }
}

TEST_F(Provider, TheDefaultProxyOfAFailedDetectionAsksWhetherTheHostIsLocalWithinTheTimeOut) {
    NetworkNamespace network;
    // The system's resolver would go on asking for minutes.
    const Dnsmasq dns(network, {}, "options timeout:30 attempts:5");
    dns.Pause();
    detector->result = vek::kNotReady;
    settings.proxy = {u"d", 4};
    // Makes the provider find out whether the host is local, which needs a name lookup that the
    // paused server leaves unanswered. After 100 ms the host is taken as not local and gets d:4.
    settings.proxyForLocals = false;
    EXPECT_OK(Apply());
    auto answer = std::async(std::launch::async, [this] { return Resolve(u"http://silent.test/", 100); });
    ASSERT_EQ(answer.wait_for(kPatience), std::future_status::ready) << "the caller waited for the lookup";
    EXPECT_EQ(answer.get(), "d:4");
}

TEST_F(Provider, TheLastSourceThatAnswersWins) {
    // With nothing cached, each Resolve below asks the sources again.
    settings.cacheTimeout = 0;
    EXPECT_OK(Apply());
    const auto sources = As<IProxySettingsSources>();
    const auto answering = vek::MakeObject<ScriptedSource>(ProxyList{{u"fe80::1", 3}});
    const auto silent = vek::MakeObject<ScriptedSource>(ProxyList{kB}, vek::kFalse);
    EXPECT_OK(sources->AddProxySettingsSource(answering.get()));
    EXPECT_OK(sources->AddProxySettingsSource(silent.get()));
    // No source has a quick answer, so all are asked to detect: the detector gives a:1 b:2,
    // answering overrides it, and silent returns kFalse and changes nothing.
    EXPECT_EQ(Resolve(), "[fe80::1]:3");

    // A quick result, be it an answer or a failure, ends the search before any detection. That and
    // the exclusive source keep the detector's count at 1.
    silent->quickResult = vek::kOk;
    EXPECT_EQ(Resolve(), "b:2");
    silent->quickResult = vek::kLocked;
    EXPECT_EQ(Resolve(), "0x8000004f");

    EXPECT_OK(sources->SetExclusiveSettingsSource(answering.get()));
    EXPECT_EQ(Resolve(), "[fe80::1]:3");
    EXPECT_EQ(detector->detections, 1);
    EXPECT_RESULT(sources->AddProxySettingsSource(silent.get()), vek::kExceptionHasNoResultCode);
    // Setting an exclusive source dropped the others, so silent is no longer known. Removing the
    // exclusive one brings the detector back.
    EXPECT_RESULT(sources->RemoveProxySettingsSource(silent.get()), vek::kNotFound);
    EXPECT_OK(sources->RemoveProxySettingsSource(answering.get()));
    EXPECT_EQ(Resolve(), "a:1 b:2");
}

TEST_F(Provider, EqualRequestsShareOneDetection) {
    auto leader = ResolveSlowly();
    auto waiter = std::async(std::launch::async, [this] { return Resolve(u"http://t:81/", kPatienceMs); });
    // The record shows that the waiter has joined the leader's request. Without this wait it might
    // start after proceed is set and merely read the cache.
    EXPECT_TRUE(host.Traces().WaitFor("Waiting other request for http://t"));
    EXPECT_EQ(Resolve(u"http://t/", 1), "0x80000221");

    detector->proceed.Set();
    EXPECT_EQ(leader.get(), "a:1 b:2");
    EXPECT_EQ(waiter.get(), "a:1 b:2");
    EXPECT_EQ(detector->detections, 1);
}

TEST_F(Provider, AWaiterWhoseTimeIsUpOnlyReadsTheCache) {
    constexpr std::uint32_t kTimeoutMs = 1;
    const auto tracer = vek::MakeObject<HoldingTracer>(host.Tracer(), "Waiting other request for");
    host.Locator()->Register<vek::ITracer>(tracer);
    // With a cache lifetime the late waiter still finds the leader's answer. With 0 nothing was
    // stored, and it must report the time-out instead of detecting by itself.
    for (const auto& [cacheTimeout, expected] : {std::pair{300'000u, "a:1 b:2"}, {0u, "0x80000221"}}) {
        settings.cacheTimeout = cacheTimeout;
        MakeProvider();
        // The event is still set from the round before, and ResolveSlowly would take that for the
        // new detection.
        detector->entered.Reset();
        auto leader = ResolveSlowly();
        auto waiter = std::async(std::launch::async, [this] { return Resolve(u"http://t/", kTimeoutMs); });
        EXPECT_OK(tracer->held.Wait(kPatienceMs));

        // The leader ends while the waiter's time runs out, so the waiter wakes to find no time left.
        detector->proceed.Set();
        EXPECT_EQ(leader.get(), "a:1 b:2");
        std::this_thread::sleep_for(std::chrono::milliseconds(kTimeoutMs + 1));
        tracer->release.Set();
        EXPECT_EQ(waiter.get(), expected) << cacheTimeout;
    }
    EXPECT_EQ(detector->detections, 2) << "a waiter without time detected";
    EXPECT_EQ(host.Traces().Count("timeoutLeft: 0 ms"), 2u);
}

TEST_F(Provider, ANetworkChangeClearsTheCacheAndWhatWasOnItsWayThere) {
    const auto network = vek::MakeObject<NetworkEvents>();
    host.Locator()->Register<INetworkConnectionEventsSubscription>(network);
    MakeProvider();
    // This reference keeps the sink alive after the provider has gone, so that a late notification
    // can be tried on it.
    const auto sink = network->subscriber;

    auto overlapping = ResolveSlowly();
    // The change comes in mid-detection. The leader still gets its answer but it is not cached, so
    // of the next two calls the first detects and the second doesn't.
    EXPECT_OK(sink->OnConnectionChanged(kConnectedLocal));
    detector->proceed.Set();
    overlapping.get();
    Resolve();
    Resolve();
    EXPECT_EQ(detector->detections, 2);
    EXPECT_OK(sink->OnConnectionChanged(kNoConnection));
    Resolve();
    EXPECT_EQ(detector->detections, 3);

    provider.reset();
    EXPECT_FALSE(network->subscriber);
    EXPECT_RESULT(sink->OnConnectionChanged(kNoConnection), vek::kFalse);
}

TEST(ProviderOnARealNetwork, AnAddressThatComesClearsTheCache) {
    const NetworkNamespace network;
    // With addrgenmode none the links make no IPv6 addresses of their own, so the one added later
    // is the first to come. The peer must be up too, or eth0 would not report UP.
    network.Ip(
        "link add eth0 type veth peer name wire\nlink set eth0 addrgenmode none\n"
        "link set wire addrgenmode none\nlink set wire up\nlink set eth0 up");
    ASSERT_TRUE(Eventually([] {
        return RunProgram({"ip", "-brief", "link", "show", "eth0"}).output.find(" UP ") != std::string::npos;
    }));
    TestHost host;
    host::RegisterNetworkInfo(host);
    const auto detector = vek::MakeObject<ScriptedSource>(ProxyList{{u"a", 1}});
    host.Locator()->Register<IProxyDetector>(detector);
    const auto provider = host.Create<IProxySettingsProvider>(kProxySettingsProviderClassId);
    const ProxyProviderSettings settings{.mode = ProxyMode::kAuto, .proxyForLocals = true};
    ASSERT_OK(vek::query_interface_cast<IProxySettingsSetter>(provider.get())->SetSettings(&settings));
    const auto resolve = [&] {
        ProxyList proxies;
        EXPECT_OK(provider->ResolveProxy(u"http://t/", proxy_type::HTTP, 0, proxies));
        return Show(proxies);
    };

    EXPECT_EQ(resolve(), "a:1");
    EXPECT_EQ(resolve(), "a:1");
    EXPECT_EQ(detector->detections, 1);
    network.Ip("address add 192.0.2.2/24 dev eth0");
    // The notice arrives on its own time. Resolving before the cache is cleared would still return
    // the old entry.
    ASSERT_TRUE(host.Traces().WaitFor("-> ConnectionChanged 1"));
    ASSERT_TRUE(host.Traces().WaitFor("proxysp\tCache has been invalidated"));
    EXPECT_EQ(resolve(), "a:1");
    EXPECT_EQ(detector->detections, 2);
}

TEST_F(Provider, ReportsReorderTheListAndKeepCredentials) {
    Resolve();
    // An unreachable proxy moves to the end of the list for this URL. A report without an error
    // puts it back in front, and its login then goes with a:1 for other hosts too.
    EXPECT_OK(provider->UpdateProxy2(u"http://t/", kA, kProxyUnreachable));
    EXPECT_EQ(Resolve(), "b:2 a:1");
    EXPECT_OK(provider->UpdateProxy(u"http://t/", WithLogin(kA, u"joe")));
    EXPECT_EQ(Resolve(), "joe@a:1 b:2");
    EXPECT_EQ(Resolve(u"http://other/"), "joe@a:1 b:2");

    // Only a refusal of the login now stored removes it, so a late report about ann must not
    // discard joe.
    EXPECT_RESULT(provider->UpdateProxy2(u"http://t/", WithLogin(kA, u"ann"), kProxyAccessDenied), vek::kFalse);
    EXPECT_OK(provider->UpdateProxy2(u"http://t/", WithLogin(kA, u"joe"), kProxyAccessDenied));
    EXPECT_EQ(Resolve(), "a:1 b:2");
}

TEST(ProxyCache, EntriesAndCredentialsExpire) {
    proxy::TimePoint now;
    // The cache reads the time from this variable, so findAt moves the clock without sleeping.
    proxy::ProxySettingsCache cache(nullptr, {nullptr, nullptr}, [&] { return now; });
    cache.SetLifetimes({.cacheTimeout = 300, .credentialsTimeout = 60, .failedCacheTimeout = 100});
    const ProxySettings a{u"a", 1};
    const auto findAt = [&](int milliseconds, const char16_t* key) {
        now = proxy::TimePoint(proxy::Milliseconds(milliseconds));
        bool resolvedOk = false;
        ProxyList proxies;
        return cache.FindProxy(key, resolvedOk, proxies) ? Show(proxies) : "gone";
    };

    cache.AddProxy(u"good", true, {a, a});
    cache.AddProxy(u"failed", false, {a});
    EXPECT_TRUE(cache.UpdateProxyCredentials(WithLogin(a, u"joe")));
    EXPECT_EQ(findAt(59, u"failed"), "joe@a:1");
    // A lifetime excludes its last moment: credentials set at 0 for 60 ms are there at 59 and gone
    // at 60, while the entry itself stays until 100.
    EXPECT_EQ(findAt(60, u"failed"), "a:1");
    EXPECT_EQ(findAt(100, u"failed"), "gone");
    EXPECT_EQ(findAt(299, u"good"), "a:1 a:1");
    // Adding an empty list at 299 does not extend the entry, or it would still be found at 300.
    // With both entries gone, no proxy is left to take the login.
    cache.AddProxy(u"good", true, {});
    EXPECT_EQ(findAt(300, u"good"), "gone");
    EXPECT_FALSE(cache.UpdateProxyCredentials(WithLogin(a, u"joe")));
}

}  // namespace
}  // namespace wirehub::test
