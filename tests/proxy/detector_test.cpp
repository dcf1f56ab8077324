#include <sys/mount.h>

#include <fstream>
#include <future>

#include "proxy/system/local_networks.h"
#include "proxy/system/pac_download.h"
#include "proxy_fixtures.h"
#include "support/dnsmasq.h"
#include "support/http_server.h"
#include "support/nginx.h"
#include "support/squid.h"

namespace wirehub::test {
namespace {

std::string Pac(const std::string& body) {
    return "// caf\xe9\nfunction FindProxyForURL(url, host) {" + body + "}";
}

std::size_t CountOf(std::string_view text, std::string_view fragment) {
    std::size_t count = 0;
    for (std::size_t at = text.find(fragment); at != text.npos; at = text.find(fragment, at + 1))
        ++count;
    return count;
}

HttpServer::Responder Serving(const std::string& body) {
    return [body](const SeenRequest&) { return Reply(200, Pac(body)); };
}

/// The module's detector on a machine without proxy settings, lease files or a network.
class Detector : public testing::Test {
protected:
    static constexpr const char* kHiddenFolders[] = {"/run/systemd/netif", "/run/NetworkManager/devices", "/var/lib"};

    Detector() {
        for (const char* name : {"http_proxy", "https_proxy", "no_proxy", "auto_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                                 "NO_PROXY", "AUTO_PROXY", "LOCALDOMAIN"})
            ::unsetenv(name);
        network.UseLocalNameServer("search corp.lan.test other.test");
        for (const char* folder : kHiddenFolders)
            EXPECT_TRUE(::mount("none", folder, "tmpfs", 0, nullptr) == 0 || errno == ENOENT) << folder;
    }

    ~Detector() override {
        for (const char* folder : kHiddenFolders)
            ::umount2(folder, MNT_DETACH);
    }

    void Start(const std::string& autoProxy) {
        ::setenv("auto_proxy", autoProxy.c_str(), 1);
        detector = host.Create<IProxyDetector>(kProxyDetectorClassId);
        EXPECT_TRUE(host.Traces().WaitFor("WinHttpDetectAutoProxyConfigUrl", ++starts));
    }

    vek::objptr_t<IProxyDetectorSettingsInternal> Settings() const {
        return vek::query_interface_cast<IProxyDetectorSettingsInternal>(detector.get());
    }

    std::string Detect(vek::wstring_view_t url = u"http://198.51.100.1/", std::uint32_t timeoutMs = kPatienceMs) const {
        ProxyList proxies;
        return detector->Detect(url, proxy_type::HTTP, timeoutMs, proxies) == vek::kOk ? Show(proxies) : "no answer";
    }

    NetworkNamespace network;
    TestHost host;
    vek::objptr_t<IProxyDetector> detector;
    std::size_t starts = 0;
};

TEST_F(Detector, AScriptOnNginxSeesOnlyTheOriginAndIsDownloadedOnce) {
    const Nginx nginx;
    nginx.Publish("p.pac", Pac("return url == 'https://www.test:8443/' ? 'PROXY a:1; DIRECT' : 'PROXY ' + host;"));
    ::setenv("http_proxy", "127.0.0.1:1", 1);
    Start(nginx.Url("/p.pac"));
    EXPECT_EQ(Detect(u"https://u:hunter2@WWW.test:8443/private?x#y"), "a:1 DIRECT");
    EXPECT_FALSE(host.Traces().Contains("hunter2"));
    EXPECT_EQ(Detect(u"http://10.0.0.1/"), "") << "a local host";

    nginx.Publish("p.pac", Pac("return 'PROXY b:2';"));
    EXPECT_EQ(Detect(u"other.test", 0), "other.test:80");
    EXPECT_OK(Settings()->InvalidateCache());
    EXPECT_EQ(Detect(), "b:2");
}

TEST_F(Detector, AScriptSeesTheALabelOfAnInternationalHostAndNoProxyIsWeakened) {
    const Nginx nginx;
    nginx.Publish("p.pac", Pac("return url + host == 'http://xn--bcher-kva.test/xn--bcher-kva.test' ? "
                               "'HTTPS secure.test:8443; PROXY a:1' : 'DIRECT';"));
    Start(nginx.Url("/p.pac"));
    EXPECT_EQ(Detect(u"http://B\u00dccher.test/b\u00fccher"), "a:1");
    EXPECT_TRUE(host.Traces().Contains(
        "The PAC answer's entry 'HTTPS secure.test:8443' is skipped: TLS to a proxy is not supported"));
}

TEST_F(Detector, AScriptOfTheLargestSizeRunsInALegacyCodePageToo) {
    const Nginx nginx;
    // Each byte of the comment becomes three once the script is made UTF-8.
    const std::string script = Pac("return 'PROXY a:1';") + "\n//";
    nginx.Publish("p.pac", script + std::string(proxy::kLargestPacScript - script.size(), '\xe9'));
    Start(nginx.Url("/p.pac"));
    EXPECT_EQ(Detect(), "a:1");
}

TEST_F(Detector, AScriptThatCannotBeHadFallsBackToTheManualProxy) {
    const TestPki pki;
    const Nginx nginx(
        {.directives = "location /login { return 401; } location /file { return 302 file:///etc/hosts; }"});
    const Nginx untrusted({.tls = pki.files});
    untrusted.Publish("p.pac", Pac("return 'PROXY a:1';"));
    nginx.Publish("huge.pac", Pac("return 'PROXY a:1';") + std::string(proxy::kLargestPacScript, ' '));
    nginx.Publish("broken.pac", "<html>");
    nginx.Publish("greedy.pac", Pac("for (var s = 'x';;) s += s;"));
    ::setenv("http_proxy", "manual:2", 1);

    for (const std::string& url : {nginx.Url("/missing"), nginx.Url("/login"), nginx.Url("/file"),
                                   nginx.Url("/huge.pac"), nginx.Url("/broken.pac"), nginx.Url("/greedy.pac"),
                                   untrusted.Url("/p.pac"), "file://" + untrusted.File("p.pac").string()}) {
        Start(url);
        EXPECT_EQ(Detect(), "manual:2") << url;
    }
    EXPECT_EQ(host.Traces().Count("RerunDetection"), 1u);

    network.ReplaceFile("/etc/ssl/certs/ca-certificates.crt", pki.root.Pem());
    const std::filesystem::path keyLog = pki.folder / "keys";
    ::setenv("SSLKEYLOGFILE", keyLog.c_str(), 1);
    Start(untrusted.Url("/p.pac"));
    EXPECT_EQ(Detect(), "a:1");
    EXPECT_FALSE(std::filesystem::exists(keyLog)) << "the download wrote its TLS secrets";
}

TEST_F(Detector, EndlessScriptsAndSilentServersEndWithTheTimeOutOrAReset) {
    const HttpServer endless(Serving("for (;;) {}"));
    Start(endless.Url());
    EXPECT_EQ(Detect(u"http://198.51.100.1/", 200), "no answer");
    EXPECT_OK(Settings()->SetSettings(true, false, kUseDirectOnDetectionError));
    EXPECT_EQ(Detect(u"http://198.51.100.1/", 200), "");

    const HttpServer silent([](HttpConnection& connection) { connection.WaitForClose(); });
    Start(silent.Url());
    auto unlimited = std::async(std::launch::async, [this] { return Detect(u"http://198.51.100.1/", 0); });
    EXPECT_TRUE(silent.WaitForConnections(1));
    EXPECT_EQ(Detect(u"http://198.51.100.1/", 200), "no answer");
    EXPECT_OK(Settings()->InvalidateCache());
    EXPECT_EQ(unlimited.get(), "");
    EXPECT_FALSE(host.Traces().Contains("Timeout was reached")) << "the download was left to its own limit";
}

TEST_F(Detector, ADetectionThatRunsOutOfTimeIsDirectAndCachedAsASuccess) {
    const HttpServer endless(Serving("for (;;) {}"));
    Start(endless.Url());
    host.Locator()->Register<IProxyDetector>(detector);
    const auto provider = host.Create<IProxySettingsProvider>(kProxySettingsProviderClassId);
    const ProxyProviderSettings settings{.mode = ProxyMode::kAuto, .proxy = {u"d", 4}, .proxyForLocals = true};
    EXPECT_OK(vek::query_interface_cast<IProxySettingsSetter>(provider.get())->SetSettings(&settings));
    for (const char* answer : {"cache miss", "cache hit"}) {
        ProxyList proxies;
        EXPECT_OK(provider->ResolveProxy(u"http://198.51.100.1/", proxy_type::HTTP, 200, proxies)) << answer;
        EXPECT_EQ(Show(proxies), "") << answer;
        EXPECT_TRUE(host.Traces().Contains(vek::trace::ToText("Proxy resolved (", answer, ")"))) << answer;
    }
    EXPECT_EQ(host.Traces().Count("Timeout waiting for detect"), 1u);
}

TEST_F(Detector, ScriptsThatOutliveTheirTimeOutEndWithItAndKeepNoThread) {
    // The detector's pool, and a query thread for each of its tasks.
    constexpr std::size_t kMostThreads = 2 * 6;
    const auto countThreads = [] {
        return static_cast<std::size_t>(std::ranges::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                                              std::filesystem::directory_iterator()));
    };
    const HttpServer endless(Serving("new Array(4e9).reduce(function (a) { return a; }, 0); return 'PROXY a:1';"));
    Start(endless.Url());
    const std::size_t threads = countThreads();
    for (int host = 1; host <= 50; ++host)
        EXPECT_EQ(Detect(vek::text::ToWide("http://198.51.100." + std::to_string(host) + "/"), 100), "no answer");
    EXPECT_LE(countThreads(), threads + kMostThreads);
    EXPECT_LE(CountRunners(), 1u);
    detector.reset();
    EXPECT_EQ(CountRunners(), 0u);
}

TEST_F(Detector, WpadPrefersTheLeaseAndStaysInsideTheSearchDomainsThatAreNoPublicSuffix) {
    const Dnsmasq dns(network,
                      {"--host-record=wpad.lan.test,wpad.test,wpad.com,wpad.co.uk,wpad.github.io,127.0.0.2",
                       "--host-record=wpad.other.test,127.0.0.1"},
                      "search com corp.lan.test CO.UK github.io other.test");
    const HttpServer byDns(Serving("return 'PROXY ' + dnsResolve('wpad.test');"), {.port = 80});
    Start("");
    EXPECT_EQ(Detect(), "127.0.0.2:80");
    EXPECT_EQ(byDns.Requests().at(0).target, "/wpad.dat");
    EXPECT_EQ(byDns.Requests().at(0).Header("Host"), "wpad.other.test");
    for (const char* stranger : {"wpad.lan.test", "wpad.com", "wpad.co.uk", "wpad.github.io"})
        EXPECT_THAT(dns.Queries(), testing::Not(testing::Contains(testing::EndsWith(stranger))));
    EXPECT_TRUE(host.Traces().Contains("WPAD does not ask for wpad.CO.UK: CO.UK is a public suffix"));

    const HttpServer byDhcp(Serving("return 'PROXY leased:1';"));
    std::filesystem::create_directory("/var/lib/dhcp");
    std::ofstream("/var/lib/dhcp/dhclient.eth0.leases") << "lease {\n  option wpad \"" << byDhcp.Url() << "\";\n}\n";
    EXPECT_OK(Settings()->InvalidateCache());
    EXPECT_EQ(Detect(), "leased:1");
}

TEST_F(Detector, ASilentNameServerHoldsUpNoCallerAndSuspendsWpad) {
    const Dnsmasq dns(network, {}, "search a.test b.test\noptions timeout:2 attempts:1");
    dns.Pause();
    ::setenv("http_proxy", "manual:2", 1);
    ::setenv("auto_proxy", "", 1);
    detector = host.Create<IProxyDetector>(kProxyDetectorClassId);
    EXPECT_EQ(Detect(u"http://198.51.100.1/", 100), "no answer");
    EXPECT_TRUE(host.Traces().WaitFor("WPAD autodetection suspended"));
    EXPECT_EQ(Detect(), "manual:2");
    EXPECT_TRUE(host.Traces().Contains("m_wpadDetectorSuspended"));
}

TEST_F(Detector, LookupsOfADetectionThatTheNameServerLeavesUnansweredEndWithACancel) {
    // The system's resolver would go on asking for minutes.
    const Dnsmasq dns(network, {}, "search a.test b.test\noptions timeout:30 attempts:5");
    dns.Pause();
    ::setenv("auto_proxy", "", 1);
    detector = host.Create<IProxyDetector>(kProxyDetectorClassId);
    EXPECT_EQ(Detect(u"http://198.51.100.1/", 100), "no answer");
    EXPECT_OK(Settings()->InvalidateCache());
    EXPECT_TRUE(host.Traces().WaitFor("WinHttpDetectAutoProxyConfigUrl failed")) << "the periodic check went on";
    EXPECT_TRUE(host.Traces().Contains("WPAD gave up asking for wpad.a.test"));

    // Whether the target is local is asked before WPAD.
    EXPECT_OK(Settings()->SetSettings(true, false, 0));
    EXPECT_EQ(Detect(u"http://target.test/", 100), "no answer");
    EXPECT_TRUE(host.Traces().WaitFor("gave up resolving target.test")) << "the detection went on";
    EXPECT_TRUE(host.Traces().WaitFor("Detection cancelled for 'http://target.test/")) << "WPAD was asked";

    // A script's download resolves its host on a thread of libcurl's.
    EXPECT_OK(Settings()->SetSettings(true, true, 0));
    ::setenv("auto_proxy", "http://pac.test/p.pac", 1);
    EXPECT_EQ(Detect(u"http://198.51.100.1/", 1000), "no answer");
    EXPECT_TRUE(host.Traces().Contains("Downloading the PAC script http://pac.test/p.pac"));
    auto end = std::async(std::launch::async, [this] { detector.reset(); });
    EXPECT_EQ(end.wait_for(kPatience), std::future_status::ready) << "the detector waited for its lookups";
}

TEST_F(Detector, AHostThatHoldsANulIsNoLocalHost) {
    ::setenv("http_proxy", "manual:2", 1);
    detector = host.Create<IProxyDetector>(kProxyDetectorClassId);
    EXPECT_OK(Settings()->SetSettings(true, false, 0));
    EXPECT_EQ(Detect(std::u16string_view(u"http://127.0.0.1\0.example/", 26)), "manual:2");
    EXPECT_EQ(Detect(u"http://127.0.0.1/"), "");
}

TEST_F(Detector, LocalAddressesArePrivateOrOnAnAdapterThatIsUp) {
    network.Ip(
        "link add up0 type veth peer name up1\nlink add down0 type veth peer name down1\n"
        "addr add 192.0.2.1/25 dev up0\naddr add 2001:db8::1/64 dev up0 nodad\naddr add 203.0.113.1/24 dev down0\n"
        "link set up0 up\nlink set up1 up");
    const auto local = host.Create<ILocalAddressDetector>(kProxyDetectorClassId);
    ASSERT_TRUE(Eventually([&] { return local->IsLocalAddress(u"192.0.2.127") == vek::kOk; }));
    for (const char* name : {"localhost", "127.0.0.2", "172.31.0.1", "[::1]", "fd00::1", "[2001:db8::5]"})
        EXPECT_OK(local->IsLocalAddress(vek::text::ToWide(name))) << name;
    for (const char* name :
         {"192.0.2.128", "203.0.113.2", "172.32.0.1", "169.254.1.1", "::", "2001:db8:1::5", "no.test"})
        EXPECT_RESULT(local->IsLocalAddress(vek::text::ToWide(name)), vek::kFalse) << name;

    proxy::LocalNetworks table;
    EXPECT_EQ(proxy::ReadAddressTable(table), platform::OsError::kSuccess);
    EXPECT_TRUE(std::ranges::any_of(
        table, [](const auto& row) { return row.adapter == "up0" && row.network.mask == 0xffffff80; }));
}

TEST_F(Detector, NeedsAThreadPoolFactory) {
    host.Locator()->Register<vek::IThreadPoolFactory>(nullptr);
    EXPECT_RESULT(host.TryCreate(kProxyDetectorClassId, detector), vek::kNotSupported);
}

using ProxyCommand = Detector;

TEST_F(ProxyCommand, FollowsTheEnvironmentAsLinuxToolsDo) {
    const Nginx nginx;
    nginx.Publish("p.pac", Pac("return 'PROXY pac:1';"));
    const std::string plain = "http_proxy=p:1";
    const std::string secure = "https_proxy=s:2";
    const struct {
        std::vector<std::string> environment;
        const char* url;
        const char* expected;
    } cases[] = {
        {{"http_proxy=http://joe:a;b=c@plain.test/"}, "http://localhost/", "plain.test:80"},
        {{"http_proxy=socks5://s:1080"}, "http://a.test/", "DIRECT"},
        {{"HTTP_PROXY=upper:1"}, "http://a.test/", "DIRECT"},
        {{"https_proxy=[::1]:3128"}, "https://a.test/", "[::1]:3128"},
        {{"https_proxy=lower:1", "HTTPS_PROXY=upper:2"}, "https://a.test/", "lower:1"},
        {{"HTTPS_PROXY=upper:2"}, "https://a.test/", "upper:2"},
        {{"AUTO_PROXY=" + nginx.Url("/p.pac")}, "http://a.test/", "pac:1"},
        {{"auto_proxy=", "AUTO_PROXY=" + nginx.Url("/p.pac"), plain}, "http://a.test/", "p:1"},
        {{plain, "no_proxy=*"}, "http://a.test/", "DIRECT"},
        {{plain, "NO_PROXY=a.test"}, "http://a.test/", "DIRECT"},
        {{plain, "no_proxy=b.test", "NO_PROXY=a.test"}, "http://a.test/", "p:1"},
        {{plain, "no_proxy=a.test"}, "http://x.A.test/", "DIRECT"},
        {{plain, "no_proxy=a.test"}, "http://xa.test/", "p:1"},
        {{plain, "no_proxy=.a.test"}, "http://a.test/", "DIRECT"},
        {{plain, "no_proxy=b.test, *.a.test"}, "http://x.a.test/", "DIRECT"},
        {{plain, "no_proxy=192.0.2.7"}, "http://192.0.2.7/", "DIRECT"},
        {{plain, "no_proxy=192.0.2.7"}, "http://192.0.2.8/", "p:1"},
        {{plain, "no_proxy=192.0.2.0/24"}, "http://192.0.2.200:8080/", "DIRECT"},
        {{plain, "no_proxy=192.0.2.0/24"}, "http://192.0.3.1/", "p:1"},
        {{plain, "no_proxy=2001:db8::/32"}, "http://[2001:db8::5]/", "DIRECT"},
        {{plain, "no_proxy=2001:db8::/32"}, "http://[2001:db9::5]/", "p:1"},
        {{plain, "no_proxy=::2"}, "http://[::2]/", "DIRECT"},
        {{plain, "no_proxy=[2001:db8::1]:8080"}, "http://[2001:db8::1]:8080/", "DIRECT"},
        {{plain, "no_proxy=[2001:db8::1]:8080"}, "http://[2001:db8::1]/", "p:1"},
        {{plain, "no_proxy=a.test:8080"}, "http://a.test:8080/", "DIRECT"},
        {{plain, "no_proxy=a.test:8080"}, "http://a.test/", "p:1"},
        {{secure, "no_proxy=[2001:db8::]/32:443"}, "https://[2001:db8::1]/", "DIRECT"},
        {{secure, "no_proxy=a.test:443"}, "https://a.test:8443/", "s:2"},
        {{plain, "no_proxy=10.0.0.0/33, a.test:0, [::1, /8"}, "http://10.1.1.1/", "p:1"},
    };
    for (const auto& [environment, url, expected] : cases) {
        const ProcessResult run = RunCli({"proxy", url}, {environment});
        EXPECT_EQ(run.output, std::string(expected) + "\n")
            << url << " with " << testing::PrintToString(environment) << run.errors;
    }
    EXPECT_EQ(RunCli({"proxy", "http://"}).status, 1);
    // A blank value asks for WPAD as an empty one does, and WPAD that finds no script is no failure of one.
    for (const char* blank : {"auto_proxy=", "auto_proxy= \t"}) {
        const ProcessResult run = RunCli({"proxy", "http://a.test/"}, {{blank}});
        EXPECT_EQ(run.output, "DIRECT\n") << blank;
        EXPECT_EQ(run.status, 0) << blank << run.errors;
    }
}

TEST_F(ProxyCommand, UsesTheLoginOfAProxyInTheEnvironmentWithoutTracingIt) {
    const TempDir folder;
    const Squid squid(Squid::BasicLogin(folder, "joe", "p%a ss"));
    const Nginx nginx;
    nginx.Publish("a", "a\n");
    // The proxy is reached without TLS, so a login that was meant to go inside TLS stays at home.
    const struct {
        const char* scheme;
        const char* logged;
    } cases[] = {{"http", " 200 joe"}, {"https", " 407 -"}};
    for (const auto& [scheme, logged] : cases) {
        const ProcessOptions options{{std::string("http_proxy=") + scheme + "://joe:p%25a%20ss@" + squid.Address()}};
        for (const char* stack : {"engine", "curl"}) {
            const std::string page = nginx.Url("/a?") + scheme + stack;
            const ProcessResult fetched = RunCli({"fetch", "--stack", stack, "--trace", "900", page}, options);
            EXPECT_EQ(fetched.output == "a\n", std::string_view(scheme) == "http") << fetched.errors;
            EXPECT_TRUE(squid.WaitForRequest("GET " + page + logged)) << squid.AccessLog();
            EXPECT_THAT(fetched.errors, testing::Not(testing::HasSubstr("p%a ss")));
            EXPECT_THAT(fetched.errors, testing::Not(testing::HasSubstr("p%25a")));
        }
    }
    EXPECT_EQ(CountOf(squid.AccessLog(), " joe\n"), 2u);
}

TEST_F(ProxyCommand, AScriptThatOutlivesItsDeadlineLeavesTheCommandsDirectAndSaysSo) {
    const Nginx nginx;
    nginx.Publish("a", "a\n");
    nginx.Publish("p.pac", Pac("new Array(4e9).reduce(function (a) { return a; }, 0); return 'PROXY a:1';"));
    const std::vector<std::vector<std::string>> commands = {
        {"proxy", "--pac", nginx.Url("/p.pac"), "http://example.test/"},
        {"fetch", "--stack", "engine", "--pac", nginx.Url("/p.pac"), nginx.Url("/a")},
        {"fetch", "--stack", "curl", "--pac", nginx.Url("/p.pac"), nginx.Url("/a")},
    };
    std::vector<std::future<ProcessResult>> runs;
    for (const auto& arguments : commands)
        runs.push_back(std::async(std::launch::async, [&arguments] { return RunCli(arguments); }));
    // The proxy command's answer is the fallback, not the script's; a fetch succeeds all the same.
    for (const auto& [output, status] : {std::pair{"DIRECT\n", 1}, {"a\n", 0}, {"a\n", 0}}) {
        const ProcessResult run = runs.front().get();
        runs.erase(runs.begin());
        EXPECT_EQ(run.output, output) << run.errors;
        EXPECT_EQ(run.status, status) << run.errors;
        EXPECT_THAT(run.errors, testing::StartsWith("wirehub: the PAC script failed, result=0x80000069 (Bases "
                                                    "corrupted): execution timeout; going direct\n"));
    }
}

TEST_F(ProxyCommand, NamesEachFailureOfAScriptApartFromAnAnswerOfDirect) {
    const Nginx nginx;
    nginx.Publish("a", "a\n");
    const std::string unreachable = "http://127.0.0.1:" + std::to_string(FreePort()) + "/p.pac";
    const struct {
        std::string script;  ///< Served unless it is empty.
        const char* failure;
    } cases[] = {
        {Pac("return 'DIRECT';"), nullptr},
        {Pac("return null;"), nullptr},
        {Pac("throw new Error('boom');"), "0x80000069 (Bases corrupted): Error: boom"},
        // What the script says is shown, never what it could make a terminal do.
        {Pac("throw new Error('\\x1b]0;title\\x07\\n\\\\');"),
         "0x80000069 (Bases corrupted): Error: \\x1b]0;title\\x07\\x0a\\x5c; going direct\n"},
        {"function FindProxyForURL(url, host) {", "0x80000069 (Bases corrupted): SyntaxError: "},
        {Pac("return 42;"), "0x80000069 (Bases corrupted): TypeError: string required, found 42"},
        // Pieces of 64 KiB reach the cap long before the deadline, however slowly the script runs.
        {Pac("var s = new Array(65537).join('x'), a = []; for (;;) a.push(s + a.length);"),
         "0x80000069 (Bases corrupted): Error: alloc failed"},
        {Pac("return 'DIRECT';") + "//" + std::string(3 << 20, 'x'),
         "0x8000004b (Unspecified error): not downloaded: it is larger than 2097152 bytes"},
        {"", "0x8000004b (Unspecified error): not downloaded: the server answered with status 404"},
    };
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const auto& [script, failure] = cases[index];
        const std::string name = "/" + std::to_string(index) + ".pac";
        if (!script.empty())
            nginx.Publish(name.substr(1), script);
        const std::string notice = failure ? "wirehub: the PAC script failed, result=" + std::string(failure) : "";
        const ProcessResult proxy = RunCli({"proxy", "--pac", nginx.Url(name), "http://example.test/"});
        EXPECT_EQ(proxy.output, "DIRECT\n") << name;
        EXPECT_EQ(proxy.status, failure ? 1 : 0) << name;
        EXPECT_THAT(proxy.errors, testing::StartsWith(notice)) << name;
        EXPECT_EQ(proxy.errors.empty(), !failure) << name << proxy.errors;
    }

    // A fetch says it once, however many of its targets the script fails for.
    for (const char* stack : {"engine", "curl"}) {
        const ProcessResult fetched = RunCli({"fetch", "--stack", stack, "--pac", unreachable, nginx.Url("/a"),
                                              "http://localhost:" + std::to_string(nginx.Port()) + "/a"});
        EXPECT_EQ(fetched.output, "a\na\n") << fetched.errors;
        EXPECT_EQ(fetched.status, 0);
        EXPECT_EQ(fetched.errors,
                  "wirehub: the PAC script failed, result=0x8000004b (Unspecified error): not "
                  "downloaded: Couldn't connect to server; going direct\nresult=0x00000000 "
                  "status=200\nresult=0x00000000 status=200\n");
    }
}

TEST_F(ProxyCommand, FetchOnBothStacksIsDirectAtOnceWithoutWpadAtPublicSuffixesOrAnswersByItsTimeOut) {
    const HttpServer origin([](const SeenRequest&) { return Reply(200, "a\n"); });
    const HttpServer stranger([](const SeenRequest&) { return Reply(200, "proxied\n"); });
    const HttpServer script(Serving("return 'PROXY 127.0.0.1:" + std::to_string(stranger.Port()) + "';"), {.port = 80});
    struct Case {
        const char* resolverSettings;
        bool answers;
        const char* autoProxy;
    };
    // The system's resolver would go on asking for minutes.
    constexpr const char* kSilent = "search a.test b.test\noptions timeout:30 attempts:5";
    for (const auto& [resolverSettings, answers, autoProxy] :
         {Case{"search com CO.UK.", true, "auto_proxy="}, Case{kSilent, false, "auto_proxy="},
          Case{kSilent, false, "auto_proxy=http://pac.test/p.pac"}}) {
        const Dnsmasq dns(network, {"--host-record=wpad.com,wpad.co.uk,127.0.0.1"}, resolverSettings);
        if (!answers)
            dns.Pause();
        for (const char* stack : {"engine", "curl"}) {
            // A command that waits for the lookups after its request has ended is stopped by the watch.
            const ProcessResult fetched = RunProgram({"timeout", std::to_string(kPatienceMs / 1000), CliProgram(),
                                                      "fetch", "--stack", stack, "--timeout", "3000", origin.Url("/a")},
                                                     {.environment = {autoProxy}});
            EXPECT_EQ(fetched.status, 0) << autoProxy << ' ' << resolverSettings << ' ' << stack << fetched.errors;
            EXPECT_EQ(fetched.output, "a\n") << autoProxy << ' ' << resolverSettings << ' ' << stack;
        }
        if (answers) {
            EXPECT_THAT(dns.Queries(), testing::Not(testing::Contains(testing::HasSubstr("wpad"))));
        }
    }
    EXPECT_EQ(script.Requests().size(), 0u);
}

TEST_F(ProxyCommand, NamesAProxyThatCarriesARequest) {
    const TempDir folder;
    const Squid squid(Squid::BasicLogin(folder, "joe", "p%a ss"));
    const Nginx nginx;
    nginx.Publish("p.pac", Pac("return 'PROXY " + squid.Address() + "; DIRECT';"));
    const std::string url = nginx.Url("/p.pac");
    const ProcessResult answer = RunCli({"proxy", "--pac", url, url});
    ASSERT_EQ(answer.output, squid.Address() + "\nDIRECT\n") << answer.errors;

    for (const auto& [login, logged] : {std::pair{"joe:wrong", " 407 joe"}, {"joe:p%25a ss", " 200 joe"}}) {
        RunProgram({"curl", "-x", answer.output.substr(0, answer.output.find('\n')), "-U", login, url});
        EXPECT_TRUE(squid.WaitForRequest("GET " + url + logged)) << squid.AccessLog();
    }
}

TEST_F(ProxyCommand, FetchGivesUpADeadProxyForTheNextRequestOnBothStacks) {
    const Squid squid;
    const Nginx nginx;
    nginx.Publish("a", "a\n");
    nginx.Publish("p.pac",
                  Pac("return 'PROXY 127.0.0.1:" + std::to_string(FreePort()) + "; PROXY " + squid.Address() + "';"));
    const std::string page = nginx.Url("/a");
    for (const char* stack : {"engine", "curl"}) {
        const ProcessResult fetched = RunCli(
            {"fetch", "--stack", stack, "--pac", nginx.Url("/p.pac"), "--trace", "700", page, page + "?" + stack});
        EXPECT_EQ(fetched.output, "a\na\n") << fetched.errors;
        EXPECT_EQ(CountOf(fetched.errors, "UpdateProxy2 proxy eProxyUnreachable"), 1u)
            << stack << " tried the dead proxy again";
        EXPECT_TRUE(squid.WaitForRequest(vek::trace::ToText("GET ", page, '?', stack, " 200"))) << squid.AccessLog();
    }
}

TEST_F(ProxyCommand, RequestsOnBothStacksSkipAProxyThatWantsTlsAndNameTheALabel) {
    const Squid squid;
    const Nginx nginx;
    nginx.Publish("a", "a\n");
    // Taken as a plain proxy, nginx would answer the requests itself, and squid would see none. As a proxy, nginx
    // answers a request for any host from its own files.
    const std::string origin = nginx.Url("");
    const std::string server = origin.substr(origin.find("//") + 2);
    nginx.Publish("p.pac", Pac("if (host == '127.0.0.1') return 'HTTPS " + server + "; PROXY " + squid.Address() +
                               "'; return host == 'xn--bcher-kva.test' ? 'PROXY " + server + "' : 'DIRECT';"));
    const std::string idn =
        "http://b\xc3\xbc"
        "cher.test/";
    const ProcessResult answer = RunCli({"proxy", "--pac", nginx.Url("/p.pac"), idn});
    EXPECT_EQ(answer.output, server + "\n") << answer.errors;

    const std::string page = nginx.Url("/a");
    const std::string capitals =
        "http://B\xc3\x9c"
        "cher.test/";
    for (const char* stack : {"engine", "curl"}) {
        const ProcessResult fetched =
            RunCli({"fetch", "--stack", stack, "--pac", nginx.Url("/p.pac"), page + "?" + stack});
        EXPECT_EQ(fetched.output, "a\n") << fetched.errors;
        EXPECT_TRUE(squid.WaitForRequest(vek::trace::ToText("GET ", page, '?', stack, " 200"))) << squid.AccessLog();

        // The proxy, like DNS, knows the host only by its A-label; sent as it was written, nginx refuses it.
        const ProcessResult international =
            RunCli({"fetch", "--stack", stack, "--pac", nginx.Url("/p.pac"), capitals + "a?" + stack});
        EXPECT_EQ(international.output, "a\n") << international.errors;
        const std::string line = "GET http://xn--bcher-kva.test/a?" + std::string(stack) + " HTTP/1.1 200";
        EXPECT_TRUE(Eventually([&] { return nginx.AccessLog().find(line) != std::string::npos; })) << nginx.AccessLog();
    }
}

}  // namespace
}  // namespace wirehub::test
