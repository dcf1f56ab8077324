#include "proxy/detect_task.h"
#include "proxy_fixtures.h"
#include "vek/system/version.h"

namespace wirehub::test {
namespace {

using proxy::AutoProxyAnswer;
using proxy::AutoProxyError;
using proxy::Milliseconds;
using proxy::ProxyScheme;

/// What the machine answers, and how long it claims to take.
struct Script {
    proxy::InternetSettings settings;
    AutoProxyAnswer answer{AutoProxyError::kSuccess, {{ProxyScheme::kHttp, u"auto", 1}}};
    Milliseconds duration{0};
    std::atomic<proxy::TimePoint> now;
    std::string queries;
    std::function<void()> duringQuery = [] {};
};

struct ScriptedService final : proxy::AutoProxyService {
    explicit ScriptedService(Script& script) : script(script) {}

    AutoProxyAnswer GetProxyForUrl(vek::wstring_view_t, const proxy::AutoProxyOptions& options,
                                   const vek::CancellationToken& token) noexcept override {
        script.queries += options.autoLogonIfChallenged ? "+logon" : options.IsWpad() ? "wpad" : "pac";
        DetectAutoProxyConfigUrl(token);
        script.duringQuery();
        return script.answer;
    }

    AutoProxyError DetectAutoProxyConfigUrl(const vek::CancellationToken&) noexcept override {
        script.now = script.now.load() + script.duration;
        return script.answer.error;
    }

    Script& script;
};

/// The parameter says whether queries are asynchronous.
class DetectionOrder : public testing::TestWithParam<bool> {
protected:
    DetectionOrder() {
        vek::system::SetOsVersion({.major = 6, .minor = GetParam() ? 2u : 1u});
        engine = vek::MakeObject<proxy::ProxyDetectorImpl>(
            host.Tracer(),
            proxy::ProxySystem{[this] { return script.settings; },
                               [this](vek::ITracer*) { return std::make_unique<ScriptedService>(script); },
                               [this] { return script.now.load(); }});
        vek::system::SetOsVersion({});
    }

    ~DetectionOrder() override { engine->CancelAllAndWait(); }

    /// The queries made, then the answer.
    std::string Detect(bool useIE = true) {
        const auto task =
            vek::MakeObject<proxy::ProxyDetectTask>(host.Tracer(), engine, vek::security::ImpersonationProviders{},
                                                    proxy::ProxyDetectTask::Query{u"http://t.test/", useIE, true});
        task->Run();
        ProxyList proxies;
        EXPECT_OK(task->TakeResult(proxies));
        return std::exchange(script.queries, {}) + '>' + Show(proxies);
    }

    TestHost host;
    Script script;
    vek::objptr_t<proxy::ProxyDetectorImpl> engine;
};

TEST_P(DetectionOrder, WpadComesBeforePacAndBothFallBackToTheManualProxy) {
    EXPECT_EQ(Detect(), ">");
    EXPECT_EQ(Detect(false), "wpad>auto:1");
    script.settings.proxy = u"manual:2";
    EXPECT_EQ(Detect(), ">manual:2");
    script.settings.autoConfigUrl = u"http://u:hunter2@pac.test/";
    EXPECT_EQ(Detect(), "pac>auto:1");
    script.settings.autoDetect = true;
    EXPECT_EQ(Detect(), "wpad>auto:1");

    script.answer = {AutoProxyError::kLoginFailure};
    EXPECT_EQ(Detect(), "wpad+logon>manual:2");
    script.settings.proxyBypass = u"*.test";
    EXPECT_EQ(Detect(), "wpad+logon>");
    EXPECT_FALSE(host.Traces().Contains("hunter2"));
}

TEST_P(DetectionOrder, SocksTlsProxiesAndALoneDirectMeanNoProxy) {
    using enum ProxyScheme;
    script.settings = {.autoDetect = true, .proxy = u"manual:2"};
    for (const std::vector<proxy::AutoProxyEntry>& entries :
         {std::vector<proxy::AutoProxyEntry>{{kSocks, u"s", 1}}, {{}}, {{kHttps, u"secure", 8443}}}) {
        script.answer.entries = entries;
        EXPECT_EQ(Detect(), "wpad>");
    }
    // A proxy that wants TLS would get the requests in the clear.
    script.answer.entries = {{kSocks, u"s", 1}, {kHttps, u"secure", 8443}, {kHttp, u"[::1]", 2}, {}};
    EXPECT_EQ(Detect(), GetParam() ? "wpad>[::1]:2 DIRECT" : "wpad>[::1]:2");
}

TEST_P(DetectionOrder, SlowWpadIsSuspendedUntilAProbeSucceedsOrTheSessionIsReset) {
    script.settings.autoConfigUrl = u"http://pac.test/";
    script.answer = {AutoProxyError::kUnableToDownloadScript};
    script.duration = Milliseconds(5000);
    EXPECT_EQ(Detect(), "pac>");
    script.duration = Milliseconds(3000);
    EXPECT_EQ(Detect(false), "wpad>");
    script.duration = Milliseconds(3001);
    EXPECT_EQ(Detect(false), "wpad>");
    EXPECT_EQ(Detect(false), ">");
    EXPECT_EQ(Detect(), "pac>");

    script.answer = {};
    engine->Run();
    EXPECT_EQ(Detect(false), "wpad>");
    script.answer = {AutoProxyError::kAutodetectionFailed};
    engine->Run();
    EXPECT_EQ(Detect(false), ">");
    engine->ResetSession();
    EXPECT_EQ(Detect(false), "wpad>");
}

TEST_P(DetectionOrder, AnAnswerFromBeforeAResetIsDropped) {
    script.duringQuery = [this] { engine->ResetSession(); };
    EXPECT_EQ(Detect(false), "wpad>");
    EXPECT_TRUE(host.Traces().Contains("Operation cancelled): returning empty proxy list"));
    engine->CancelAllAndWait();
    EXPECT_EQ(Detect(false), ">");
}

INSTANTIATE_TEST_SUITE_P(Queries, DetectionOrder, testing::Bool());

}  // namespace
}  // namespace wirehub::test
