#include <wirehub/dns_resolver.h>

#include <future>

#include "support/dnsmasq.h"
#include "support/test_host.h"

namespace wirehub::test {
namespace {

using namespace dns;
using testing::ElementsAre;

class Resolver : public testing::Test {
protected:
    Resolver() { host.Locator()->Register<IDnsCache>(cache); }

    vek::objptr_t<IForwardResolver> Caching() const { return host.Create<IForwardResolver>(kCachingResolverClassId); }

    static AddressTexts Resolve(const vek::objptr_t<IForwardResolver>& resolver, const vek::wstring_t& name,
                                std::uint32_t limit = 0) {
        const ForwardResolveOptions options{limit};
        AddressTexts addresses;
        const vek::result_t result = resolver->Resolve(name, &options, addresses);
        return vek::Failed(result) ? AddressTexts{vek::trace::ToText(vek::GetResultCodeText(result))} : addresses;
    }

    void Configure(const DnsCacheSettings& settings) const {
        EXPECT_OK(vek::TryQueryInterface<IDnsCacheSettings>(cache.get())->SetSettings(&settings));
    }

    std::ptrdiff_t Asked(const std::string& name) const { return std::ranges::count(server.Queries(), "A " + name); }

    NetworkNamespace network;
    Dnsmasq server{network,
                   {"--host-record=both.test,192.0.2.1,2001:db8::1", "--host-record=six.test,2001:db8::6",
                    "--host-record=xn--bcher-kva.test,192.0.2.2", "--host-record=xn--e28h.test,192.0.2.3",
                    // A name whose label decodes to U+009B, which a terminal may take for the start of a command.
                    "--ptr-record=7.2.0.192.in-addr.arpa,xn--1a.test"}};
    TestHost host;
    const vek::objptr_t<IDnsCache> cache = host.Create<IDnsCache>(kDnsCacheClassId);
};

TEST_F(Resolver, AsksForBothFamiliesInOrder) {
    const auto resolver = host.Create<IForwardResolver>(kForwardResolverClassId);
    EXPECT_THAT(Resolve(resolver, u"both.test"), ElementsAre("192.0.2.1", "2001:db8::1"));
    EXPECT_THAT(server.Queries(), ElementsAre("A both.test", "AAAA both.test"));
    EXPECT_THAT(Resolve(resolver, u"both.test", 1), ElementsAre("192.0.2.1"));
    EXPECT_THAT(Resolve(resolver, u"six.test"), ElementsAre("2001:db8::6"));
    EXPECT_THAT(Resolve(resolver, u"bücher。test"), ElementsAre("192.0.2.2"));
    EXPECT_THAT(Resolve(resolver, u"😀.test"), ElementsAre("192.0.2.3"));
    EXPECT_EQ(Asked("xn--e28h.test"), 1);
    EXPECT_THAT(Resolve(resolver, u"none.test"), ElementsAre("Not found"));
    EXPECT_THAT(Resolve(resolver, vek::wstring_t(u"both.test\0.x", 12)), ElementsAre("Invalid argument"));
    EXPECT_THAT(Resolve(resolver, vek::wstring_t(257, u'ü')), ElementsAre("Out of space"));

    network.ReplaceFile("/etc/resolv.conf", "nameserver 192.0.2.53\n");
    EXPECT_THAT(Resolve(resolver, u"both.test"), ElementsAre("Unspecified error"));
}

TEST_F(Resolver, ReverseLookupsAreCachedApartByTheirForm) {
    const auto lookuper = host.Create<IReverseLookuper>(kCachingResolverClassId);
    HostNames names;
    for (const bool decodeIdn : {false, true, false, true}) {
        const ReverseLookupOptions options{.decodeIdn = decodeIdn};
        ASSERT_OK(lookuper->Lookup("192.0.2.2", &options, names));
        EXPECT_TRUE(names == HostNames{decodeIdn ? u"bücher.test" : u"xn--bcher-kva.test"});
    }
    EXPECT_EQ(server.Queries().size(), 2u);
    const ReverseLookupOptions decoding{.decodeIdn = true};
    ASSERT_OK(lookuper->Lookup("192.0.2.3", &decoding, names));
    EXPECT_TRUE(names == HostNames{u"😀.test"});
    EXPECT_RESULT(lookuper->Lookup("192.0.2.99", nullptr, names), vek::kNotFound);
    EXPECT_RESULT(lookuper->Lookup("no address", nullptr, names), vek::kUnspecifiedError);
}

TEST_F(Resolver, ConcurrentAskersShareOneQuery) {
    server.Pause();
    std::vector<std::future<AddressTexts>> answers;
    for (int asker = 0; asker < 4; ++asker)
        answers.push_back(std::async(std::launch::async, [this] { return Resolve(Caching(), u"both.test"); }));
    EXPECT_TRUE(host.Traces().WaitFor("query is in progress - waiting", 3));
    server.Resume();
    for (auto& answer : answers)
        EXPECT_THAT(answer.get(), ElementsAre("192.0.2.1", "2001:db8::1"));
    EXPECT_EQ(Asked("both.test"), 1);
}

TEST_F(Resolver, LateAnswerReplacesACachedTimeOut) {
    const auto resolver = Caching();
    const ResolverSettings settings{.timeoutMs = 1};
    ASSERT_OK(vek::TryQueryInterface<IResolverSettings>(resolver.get())->SetSettings(&settings));
    const std::tuple<const char16_t*, const char*, const char*> cases[] = {
        {u"six.test", "six.test", "2001:db8::6"}, {u"bücher.test", "xn--bcher-kva.test", "192.0.2.2"}};
    for (const auto& [name, asked, address] : cases) {
        server.Pause();
        EXPECT_THAT(Resolve(resolver, name), ElementsAre("Operation timeout"));
        EXPECT_THAT(Resolve(resolver, name), ElementsAre("Not found"));
        server.Resume();
        ASSERT_TRUE(host.Traces().WaitFor(vek::trace::ToText("succeeded forward resolution of ", name)));
        EXPECT_THAT(Resolve(resolver, name), ElementsAre(address));
        EXPECT_EQ(Asked(asked), 1);
    }
}

TEST_F(Resolver, CutListIsNeverServedAsComplete) {
    const auto resolver = Caching();
    Configure({.successTtl = vek::datetime::TimeSpan(1)});
    EXPECT_EQ(Resolve(resolver, u"both.test").size(), 2u);
    Configure({});
    EXPECT_EQ(Resolve(resolver, u"both.test", 1).size(), 1u) << "the expired entry is reused";
    EXPECT_EQ(Resolve(resolver, u"both.test", 1).size(), 1u);
    EXPECT_EQ(Resolve(resolver, u"both.test").size(), 2u);
    EXPECT_EQ(Asked("both.test"), 3);
}

TEST_F(Resolver, WaiterForACutListAsksAgain) {
    const auto resolver = Caching();
    server.Pause();
    auto cut = std::async(std::launch::async, [&] { return Resolve(resolver, u"both.test", 1); });
    ASSERT_TRUE(host.Traces().WaitFor("not found in cache - query resolver"));
    auto whole = std::async(std::launch::async, [&] { return Resolve(resolver, u"both.test"); });
    ASSERT_TRUE(host.Traces().WaitFor("query is in progress - waiting"));
    server.Resume();
    EXPECT_THAT(cut.get(), ElementsAre("192.0.2.1"));
    EXPECT_THAT(whole.get(), ElementsAre("192.0.2.1", "2001:db8::1"));
    EXPECT_EQ(Asked("both.test"), 2);
}

TEST_F(Resolver, FailuresLiveForTheirOwnTime) {
    const auto resolver = Caching();
    Configure({.failureTtl = vek::datetime::TimeSpan(1)});
    for (int ask = 0; ask < 2; ++ask)
        EXPECT_THAT(Resolve(resolver, u"none.test"), ElementsAre("Not found"));
    Configure({});
    for (int ask = 0; ask < 2; ++ask)
        EXPECT_THAT(Resolve(resolver, u"none.test"), ElementsAre("Not found"));
    EXPECT_EQ(Asked("none.test"), 3);
}

TEST_F(Resolver, LimitEvictsWhatExpiresFirst) {
    const auto resolver = Caching();
    Configure({.maxForwardEntries = 2});
    for (const char16_t* name : {u"both.test", u"none.test", u"none.test", u"six.test", u"both.test", u"none.test"})
        Resolve(resolver, name);
    EXPECT_EQ(Asked("both.test"), 1);
    EXPECT_EQ(Asked("none.test"), 2);

    EXPECT_OK(cache->Clear());
    Resolve(resolver, u"both.test");
    EXPECT_EQ(Asked("both.test"), 2);
}

TEST_F(Resolver, CacheWrapsOnlyAResolverWithSettings) {
    struct Bare final : vek::Implements<IForwardResolver> {
        vek::result_t Resolve(const vek::wstring_t&, const ForwardResolveOptions*, AddressTexts&) override {
            return vek::kOk;
        }
    };
    vek::objptr_t<IForwardResolver> caching;
    EXPECT_RESULT(cache->CreateCachingForwardResolver(vek::MakeObject<Bare>().get(), caching.put()),
                  vek::kInterfaceNotSupported);
    EXPECT_FALSE(caching);

    const auto resolver = host.Create<IForwardResolver>(kForwardResolverClassId);
    ASSERT_OK(cache->CreateCachingForwardResolver(resolver.get(), caching.put()));
    const auto subscription = vek::TryQueryInterface<IResolverEventsSubscription>(resolver.get());
    const auto events = vek::TryQueryInterface<IResolverEvents>(cache.get());
    caching = nullptr;
    EXPECT_RESULT(subscription->Unsubscribe(events.get()), vek::kFalse) << "a released wrapper unsubscribes";
}

TEST_F(Resolver, CommandResolvesBothWays) {
    EXPECT_EQ(RunCli({"resolve", "both.test"}).output, "192.0.2.1\n2001:db8::1\n");
    EXPECT_EQ(RunCli({"resolve", "2001:db8::6"}).output, "six.test\n");
    EXPECT_EQ(RunCli({"resolve", "none.test"}).status, 1);
    EXPECT_EQ(RunCli({"resolve", "192.0.2.7"}).output, "\\xc2\\x9b.test\n");
}

TEST_F(Resolver, CommandRefusesANameThatNoLookupCanFindAndShowsNoControlCharacter) {
    // The longest name and label that DNS carries, international ones in their ASCII form.
    const auto repeated = [](std::string_view part, int times) {
        std::string text;
        for (int time = 0; time < times; ++time)
            text += part;
        return text;
    };
    const std::string longest = repeated("abc.", 61) + "abcd.test";
    const std::string cyrillic = "\xd0\xb6";
    const struct {
        std::string name;
        const char* refusal;
    } cases[] = {
        {longest, nullptr},
        {longest + '.', nullptr},
        {'a' + longest, "the name is longer than 253 bytes"},
        {std::string(63, 'a') + ".test", nullptr},
        {std::string(64, 'a') + ".test", "a label is longer than 63 bytes"},
        {repeated(cyrillic, 57) + ".test", nullptr},
        {repeated(cyrillic, 58) + ".test", "a label is longer than 63 bytes"},
        {"none\xff.test", "the name is not UTF-8"},
    };
    for (const auto& [name, refusal] : cases) {
        const std::size_t asked = server.Queries().size();
        const ProcessResult run = RunCli({"resolve", name});
        EXPECT_EQ(run.status, 1) << name;
        EXPECT_THAT(run.errors, testing::HasSubstr(refusal ? refusal : "(Not found)")) << name;
        EXPECT_EQ(server.Queries().size() > asked, !refusal) << name;
    }
    EXPECT_EQ(RunCli({"resolve", "a\x1b[2J\\\xc2\x9b.test"}).errors,
              "wirehub: a\\x1b[2J\\x5c\\xc2\\x9b.test: 0x8000004c (Not found)\n");
}

}  // namespace
}  // namespace wirehub::test
