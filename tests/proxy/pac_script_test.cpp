/*
 * Checks how proxy scripts are run and how their answers are read, from the functions a script may
 * call to the limits that stop it. The first group of tests runs scripts in the calling process
 * through RunBody or RunPacScript, and feeds address lists and answer texts straight to the code
 * that formats and parses them. The PacScriptApart group goes through RunApart, which hands the
 * script to a runner process, and watches processor time, the number of live runners and
 * cancellation. Tests that depend on the machine's addresses build their own NetworkNamespace
 * first.
 */
#include <sys/resource.h>

#include <future>

#include "proxy/system/pac_addresses.h"
#include "proxy/system/pac_process.h"
#include "proxy_fixtures.h"
#include "support/network_namespace.h"

namespace wirehub::test {
namespace {

// Runs the body in the calling process as the whole of FindProxyForURL, so it can use url and host
// and has to return the answer itself. The closing brace follows on the same line, so a body must
// not end in a // comment.
proxy::PacOutcome RunBody(const std::string& body, const proxy::PacLimits& limits = {}) {
    return proxy::RunPacScript("function FindProxyForURL(url, host) {" + body + "}", "http://www.a.test/", "www.a.test",
                               {}, limits);
}

// Absences are checked as well: three typeof results joined must read "undefined" three times, so
// a script reaches neither the engine's own object nor a module loader nor print.
TEST(PacScript, HasTheStandardFunctionsAndNoOthers) {
    // A machine whose localhost has both families, with an adapter of each family that is up.
    NetworkNamespace network;
    network.UseLocalNameServer();
    // Both ends of the pair are set up because a veth link has no carrier until its peer is up
    // too. With nodad the IPv6 address skips duplicate detection and does not stay tentative
    // first.
    network.Ip(
        "link add up0 type veth peer name up1\naddr add 192.0.2.1/24 dev up0\n"
        "addr add 2001:db8::1/64 dev up0 nodad\nlink set up0 up\nlink set up1 up");
    // Until the kernel has both, the loopback pair answers.
    ASSERT_TRUE(Eventually([] { return RunBody("return myIpAddressEx();").text == "2001:db8::1;192.0.2.1"; }));

    // Wednesday, 15 January 2025, 13:30:20 UTC, in a zone where it is Thursday already.
    ::setenv("TZ", "XXX-12", 1);
    ::tzset();
    // The assignment replaces the global Date, while RealDate lives on in the closure. A
    // constructor that returns an object makes new Date() yield that object, so the time stands
    // still.
    const std::string clock = "var RealDate = Date; Date = function () { return new RealDate(1736947820000); };";
    const char* const truths[] = {
        "isPlainHostName('www') && !isPlainHostName(host) && dnsDomainLevels(host) == 2",
        "dnsDomainIs(host, '.A.test') && !dnsDomainIs('test', '.a.test')",
        "localHostOrDomainIs('www', host) && localHostOrDomainIs(host, host) && !localHostOrDomainIs('www.a', host)",
        "shExpMatch(url, 'h*://*.?.test/*') && !shExpMatch('axb', 'a.b') && !shExpMatch('ab', 'a*c') && shExpMatch('', "
        "'*')",
        "isInNet('200.1.2.3', '200.1.0.0', '255.255.0.0') && !isInNet('200.2.2.3', '200.1.0.0', '255.255.0.0')",
        "isInNet('localhost', '127.0.0.0', '255.0.0.0') && !isInNet(null, '0.0.0.0', '0.0.0.0')",
        "dnsResolve('localhost') == '127.0.0.1' && isResolvable('localhost') && dnsResolve('::1') === null",
        "convert_addr(myIpAddress()) !== null",
        "weekdayRange('THU') && weekdayRange('SAT', 'WED', 'GMT') && !weekdayRange('MON', 'WED') && !weekdayRange('x')",
        "dateRange(16) && dateRange(15, 'GMT') && dateRange('NOV', 'FEB') && dateRange(2025) && !dateRange(17, 31)",
        "dateRange(20, 'DEC', 16, 'JAN') && !dateRange(17, 'JAN', 2025, 1, 'FEB', 2025) && dateRange('DEC', 2024, "
        "'JAN', 2025)",
        "timeRange(1) && timeRange(22, 2) && timeRange(13, 0, 13, 30, 'GMT') && !timeRange(13, 30, 21, 14, 0, 0, "
        "'GMT')",
        "typeof Duktape + typeof require + typeof print == 'undefinedundefinedundefined'",
        // The functions of scripts written for IPv6.
        "dnsResolveEx('localhost') === '::1;127.0.0.1' && dnsResolveEx('[::1]') === '::1' && dnsResolveEx('no.test') "
        "=== ''",
        "isResolvableEx('localhost') && isResolvableEx('::1') && !isResolvableEx('no.test') && !isResolvableEx('')",
        "myIpAddressEx() === '2001:db8::1;192.0.2.1' && getClientVersion() === '1.0'",
        "isInNetEx('2001:db8::5', '2001:DB8::/32') && isInNetEx('198.51.100.7', '198.51.100.0/24') && "
        "isInNetEx('::1', '::/0') && isInNetEx('10.1.2.3', '10.1.2.3/32') && isInNetEx(myIpAddressEx().split(';')[0], "
        "'2001:db8::/64')",
        "!isInNetEx('2001:db9::1', '2001:db8::/32') && !isInNetEx('198.51.100.7', '::ffff:198.51.100.0/120') && "
        "!isInNetEx('::1', '0.0.0.0/0') && !isInNetEx('localhost', '127.0.0.0/8') && !isInNetEx('[::1]', '::/0')",
        "!isInNetEx('198.51.100.7', '198.51.100.0') && !isInNetEx('198.51.100.7', '198.51.100.0/33') && "
        "!isInNetEx('10.1.2.3', '10.1.2.3/') && !isInNetEx('10.1.2.3', '10.1.2.3/+8') && !isInNetEx('::1', '::/129')",
        "sortIpAddressList('10.2.0.1; 2001:db8::2;10.1.0.10;\t::1;;10.1.0.9') === "
        "'::1;2001:db8::2;10.1.0.9;10.1.0.10;10.2.0.1' && sortIpAddressList('2001:0DB8:0:0::1') === '2001:db8::1'",
        "sortIpAddressList('10.0.0.1;host') === '' && sortIpAddressList(' ; ') === '' && sortIpAddressList() === '' && "
        "sortIpAddressList('[::1]') === '' && sortIpAddressList('1 0.0.0.1') === ''",
    };
    // String() is needed because an answer that is not a string counts as a failure, as "return
    // 5;" shows further down.
    for (const char* truth : truths)
        EXPECT_EQ(RunBody(clock + "return String(" + truth + ");").text, "true") << truth;
}

TEST(PacScript, PrefersTheEntryPointOfScriptsWrittenForIpv6) {
    // The Ex function is enough alone and wins when both exist, but a variable of that name that
    // holds no function is passed over.
    const struct {
        const char* script;
        const char* answer;
    } cases[] = {
        {"function FindProxyForURLEx(url, host) { return 'PROXY ' + host + ':6'; }", "PROXY www.a.test:6"},
        {"function FindProxyForURL() { return 'PROXY a:4'; } function FindProxyForURLEx() { return 'PROXY a:6'; }",
         "PROXY a:6"},
        {"var FindProxyForURLEx = 'PROXY a:6'; function FindProxyForURL() { return 'PROXY a:4'; }", "PROXY a:4"},
    };
    for (const auto& [script, answer] : cases)
        EXPECT_EQ(proxy::RunPacScript(script, "http://www.a.test/", "www.a.test", {}).text, answer) << script;
}

TEST(PacScript, LooksUpNoMoreNamesThanTheFirstOnesAndStopsByTheDeadline) {
    NetworkNamespace network;
    network.UseLocalNameServer();
    // Names that cannot be had count as well as the others.
    EXPECT_EQ(RunBody("for (var i = 0; i < 64; ++i) dnsResolveEx('h' + i + '.test');"
                      "return dnsResolveEx('h0.test') + dnsResolveEx('localhost') + '/' + dnsResolve('localhost');")
                  .text,
              "/null");
    // The loop has no end of its own, so the deadline must also hold for a script that does little
    // but ask for names.
    EXPECT_EQ(RunBody("for (var i = 0;; ++i) isResolvableEx('h' + i + '.test');",
                      {.time = proxy::Milliseconds(100), .memory = 1 << 20})
                  .text,
              "execution timeout");
}

TEST(PacScript, AnswersOwnLinkLocalAndThenLoopbackAddressesOnlyWhenThereAreNoOthers) {
    NetworkNamespace network;
    const std::string both = "return myIpAddressEx() + '/' + myIpAddress();";
    EXPECT_EQ(RunBody(both).text, "::1;127.0.0.1/127.0.0.1");
    // With addrgenmode none the kernel makes no link-local address of its own, which would
    // otherwise appear beside fe80::7 and spoil the exact comparison.
    network.Ip(
        "link add up0 type veth peer name up1\nlink set up0 addrgenmode none\nlink set up1 addrgenmode none\n"
        "addr add 169.254.7.1/16 dev up0\naddr add fe80::7/64 dev up0 nodad\nlink set up0 up\nlink set up1 up");
    // The loopback pair is two addresses as well: what counts is the answer once the kernel has both new ones.
    const char* const linkLocal = "fe80::7;169.254.7.1/169.254.7.1";
    EXPECT_TRUE(Eventually([&] { return RunBody(both).text == linkLocal; })) << RunBody(both).text;
}

TEST(PacScript, ListsAddressesWithIpv6First) {
    using vek::network::IpAddress;
    const IpAddress addresses[] = {IpAddress::FromIpv4(0x0a000002), IpAddress::FromIpv6(2), IpAddress::FromIpv4(1),
                                   IpAddress::FromIpv6(1), IpAddress::FromIpv4(0x0a000002)};
    EXPECT_EQ(proxy::FormatAddressList(addresses), "::2;::1;10.0.0.2;0.0.0.1");
    EXPECT_EQ(proxy::FormatAddressList({}), "");
}

TEST(PacScript, HostileAndBrokenScriptsFail) {
    // The bodies cover loops that catch their own errors, long work inside native functions, a
    // regular expression that backtracks exponentially, an error whose text is made by script
    // code, exhausted memory, endless recursion, a syntax error, a number as answer, and an answer
    // of 100,000 characters.
    const char* const bodies[] = {
        "for (;;) try { for (;;) {} } catch (e) {}",
        "for (var s = 'x'.repeat(1e5);;) s.toUpperCase();",
        "for (;;) /(a+)+$/.test('a'.repeat(40) + 'b');",
        "new Array(4e9).indexOf(1); return 'DIRECT';",
        "throw {toString: function () { for (;;) {} }};",
        "for (var kept = [];;) try { kept.push([kept.length]); } catch (e) {}",
        "return FindProxyForURL(url, host) + 1;",
        "return (;",
        "return 5;",
        "return 'PROXY a:1;'.repeat(1e4);",
    };
    for (const char* body : bodies)
        EXPECT_FALSE(RunBody(body, {.time = proxy::Milliseconds(100), .memory = 1 << 20}).succeeded) << body;
    EXPECT_THAT(RunBody("for (var s = 'x';;) s += s;").text, testing::HasSubstr("alloc failed"));
    // An empty script compiles but defines no entry point to call.
    EXPECT_FALSE(proxy::RunPacScript("", "http://a/", "a", {}).succeeded);
}

TEST(PacScript, OnlyWellFormedEntriesOfAnAnswerCountAndNoneIsWeakened) {
    using enum proxy::ProxyScheme;
    // Keywords match in any case, and blanks around an entry are dropped. Empty entries, as
    // between two semicolons, are not reported.
    const proxy::PacAnswer answer = proxy::ParsePacAnswer(
        " proxy  a:1;PROXY [::1];; HTTPS b; PROXY u@d:1; PROXY d/e; PROXY d:70000; PROXY;"
        "PROXY ::1; PROXY d\r\nX: y; QUIC d:1; https secure.test:8443 ;SOCKS5 c:2; Direct");
    // A missing port becomes 80 for PROXY, an IPv6 host keeps its brackets, and the default entry
    // stands for Direct.
    const std::vector<proxy::AutoProxyEntry> expected = {
        {kHttp, u"a", 1}, {kHttp, u"[::1]", 80}, {kSocks, u"c", 2}, {}};
    EXPECT_EQ(answer.entries, expected);

    std::vector<std::string> skipped;
    for (const auto& [entry, reason] : answer.skipped)
        skipped.push_back(std::string(entry) + ": " + std::string(reason));
    // Refused entries come in the order of the answer with their spelling kept. An HTTPS entry is
    // refused rather than used as a plain HTTP proxy.
    EXPECT_THAT(skipped,
                testing::ElementsAre(testing::StartsWith("HTTPS b: TLS to a proxy is not supported"),
                                     "PROXY u@d:1: no valid host and port", "PROXY d/e: no valid host and port",
                                     "PROXY d:70000: no valid host and port", "PROXY: no keyword and server",
                                     "PROXY ::1: no valid host and port", "PROXY d\r\nX: y: no keyword and server",
                                     "QUIC d:1: an unknown keyword",
                                     testing::StartsWith("https secure.test:8443: TLS to a proxy")));
}

std::string Script(const std::string& body) {
    return "function FindProxyForURL(url, host) {" + body + "}";
}

// The defaults are tight so that failing scripts end soon. A caller that passes its own limits
// replaces both, and a member it leaves out takes the default of PacLimits, not the one here.
proxy::PacOutcome RunApart(const std::string& body, const vek::CancellationToken& token = {},
                           const proxy::PacLimits& limits = {.time = proxy::Milliseconds(300), .memory = 1 << 20}) {
    return proxy::RunPacScriptApart(proxy::FindPacRunner(), Script(body), "http://www.a.test/", "www.a.test", token,
                                    limits);
}

// RUSAGE_CHILDREN is a running total of user and system time over children that have ended and
// been waited for. Callers therefore take the difference of two readings, and a runner counts only
// once it has been reaped.
proxy::Milliseconds ProcessorTimeOfChildren() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return std::chrono::duration_cast<proxy::Milliseconds>(
        std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
        std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec));
}

TEST(PacScriptApart, AnswersAsInTheCallerWithinTheSameLimits) {
    const struct {
        const char* body;
        bool succeeded;
        const char* text;
    } cases[] = {
        {"return 'PROXY ' + host + ':1; ' + (dnsResolve('localhost') || 'none');", true,
         "PROXY www.a.test:1; 127.0.0.1"},
        {"return 'PROXY a:1;'.repeat(1e4);", false, "PROXY a:1;"},
        {"for (var s = 'x';;) s += s;", false, "Error: alloc failed"},
        {"return (;", false, "SyntaxError"},
    };
    // Only the start of the text is compared, since error messages go on with details. The
    // overlong answer is marked as failed although its text is still handed back.
    for (const auto& [body, succeeded, text] : cases) {
        const proxy::PacOutcome outcome = RunApart(body);
        EXPECT_EQ(outcome.succeeded, succeeded) << body;
        EXPECT_THAT(std::string(outcome.text), testing::StartsWith(text)) << body;
    }
}

TEST(PacScriptApart, EndsAScriptInTheInterpretersNativeLoopsByItsDeadline) {
    // In the caller, each of the first four runs for minutes past its deadline.
    const char* const bodies[] = {
        "new Array(4e9).reduce(function (a) { return a; }, 0);",
        "new Array(4e9).reduceRight(function (a) { return a; }, 0);",
        "Array.prototype.reduce.call({length: 4e9}, function (a) { return a; }, 0);",
        "JSON.stringify(new Array(4e9));",
        "for (;;) try { for (;;) {} } catch (e) {}",
    };
    // Memory stays at its default, because the growing text of JSON.stringify could meet a tight
    // bound before the deadline and give another error.
    const proxy::PacLimits limits{.time = proxy::Milliseconds(300)};
    for (const char* body : bodies) {
        const proxy::Milliseconds before = ProcessorTimeOfChildren();
        const proxy::PacOutcome outcome = RunApart(body, {}, limits);
        EXPECT_FALSE(outcome.succeeded) << body;
        EXPECT_EQ(outcome.text, "execution timeout") << body;
        // Processor time shows that the runner itself stopped, not just that the caller gave up:
        // at most 300 ms of script plus 500 ms of allowance.
        EXPECT_LT(ProcessorTimeOfChildren() - before, limits.time + proxy::Milliseconds(500)) << body;
    }
    EXPECT_EQ(CountRunners(), 0u);
}

TEST(PacScriptApart, RunsAFewScriptsAtOnceAndEndsThemWhenCancelled) {
    // Declared before the futures so that it outlives them: a future from std::async waits for its
    // call when destroyed, and those calls use this object by reference.
    const vek::CancellationSource cancellation;
    std::vector<std::future<proxy::PacOutcome>> running;
    for (std::size_t index = 0; index < proxy::kMostScriptsAtOnce; ++index)
        running.push_back(std::async(std::launch::async, [&] {
            return RunApart("new Array(4e9).reduce(function (a) { return a; }, 0);", cancellation.GetToken(),
                            {.time = std::chrono::minutes(1)});
        }));
    ASSERT_TRUE(Eventually([] { return CountRunners() == proxy::kMostScriptsAtOnce; }));
    // All places are held for up to a minute, so this call's 300 ms pass without one and it
    // reports that instead of a timeout.
    EXPECT_EQ(RunApart("return 'DIRECT';").text, "too many scripts at once");

    cancellation.RequestCancel();
    for (auto& outcome : running)
        EXPECT_EQ(outcome.get().text, "cancelled");
    EXPECT_EQ(CountRunners(), 0u);
    // A success here proves that the cancelled calls gave their places back.
    EXPECT_TRUE(RunApart("return 'DIRECT';").succeeded);
}

TEST(PacScriptApart, AScriptThatWaitsForAPlaceEndsByTheDeadlineOfItsCall) {
    const char* const walk = "new Array(4e9).reduce(function (a) { return a; }, 0);";
    const vek::CancellationSource cancellation;
    std::vector<std::future<proxy::PacOutcome>> running;
    for (std::size_t index = 0; index < proxy::kMostScriptsAtOnce; ++index) {
        // The last place comes free halfway through the call below.
        const proxy::Milliseconds time = index == 0 ? std::chrono::seconds(1) : std::chrono::minutes(1);
        // The time is captured by value because it is gone at the end of each round, while the
        // call goes on in its thread.
        running.push_back(std::async(std::launch::async,
                                     [&, time] { return RunApart(walk, cancellation.GetToken(), {.time = time}); }));
    }
    ASSERT_TRUE(Eventually([] { return CountRunners() == proxy::kMostScriptsAtOnce; }));

    const proxy::Milliseconds time = std::chrono::seconds(2);
    const auto start = std::chrono::steady_clock::now();
    // The timeout text shows that the script did get a place. Of its two seconds about one goes on
    // waiting, leaving one to run; a fresh two seconds after the wait would end near three and
    // miss the 2.5 second bound.
    EXPECT_EQ(RunApart(walk, {}, {.time = time}).text, "execution timeout");
    EXPECT_LT(std::chrono::steady_clock::now() - start, time + std::chrono::milliseconds(500))
        << "the wait for a place came on top of the script's time";
    // Without this the futures' destructors would wait out the minute given to the other scripts.
    cancellation.RequestCancel();
}

}  // namespace
}  // namespace wirehub::test
