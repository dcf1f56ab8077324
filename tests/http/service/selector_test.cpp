/*
 * Checks which of two HTTP stacks, the engine or curl, serves a client made through the selector
 * class, and what the selector passes on to the factories behind it. A test sets flags on the
 * host, puts a selector into the fixture's factory and fills config. StackOfNewClient then makes a
 * client, sends one request to an echoing TLS server and tells the stack from the User-Agent that
 * arrived, so all three must be in place before it is called.
 */
#include <wirehub/http_feature_flags.h>

#include "support/http_client_fixture.h"

namespace wirehub::test {
namespace {

using namespace features;

class Selector : public HttpClientTest {
protected:
    Selector() : HttpClientTest(HttpStack::kCurl) {}

    /// "e" when a new client is the engine's, else "c".
    char StackOfNewClient() {
        NewClient();
        EXPECT_OK(Fetch(server.Url()).result);
        return server.Requests().back().Header("User-Agent")->starts_with("QvHttpClientPpl/") ? 'e' : 'c';
    }

    const HttpServer server{Echo, {.tls = pki.files}};
};

TEST_F(Selector, TheFlagsChooseTheStackForEachKindOfClient) {
    const vek::string_view_t keys[] = {kPplIsSupportedByProductFilter, kUsePplInProduction,
                                       kEnableHttp2ForPplInProduction, kUsePplForStatisticInProduction,
                                       kEnableHttp2ForPplForStatisticInProduction};
    // The stacks are those for HTTP/1.1, HTTP/2, statistics and statistics over HTTP/2.
    const std::pair<std::array<const char*, 5>, std::string> cases[] = {
        {{"true", "", "", "", ""}, "cccc"},       {{"", "1", "true", "1", "true"}, "cccc"},
        {{"true", "1", "", "", ""}, "eccc"},      {{"true", "1", "true", "", ""}, "eecc"},
        {{"true", "0", "true", "1", ""}, "ccec"}, {{"true", "", "", "", "true"}, "ccce"},
    };
    // Values pair with the keys by position. In the fifth case the third key is true but the
    // second is 0, and HTTP/2 stays on curl ("ccec"); in the fourth the second is 1, and HTTP/2
    // goes to the engine ("eecc").
    for (const auto& [values, expected] : cases) {
        for (std::size_t i = 0; i < values.size(); ++i)
            host.Flags().Set(keys[i], values[i]);
        factory = host.Create<IHttpClientFactory3>(kHttpFactorySelectorClassId);
        std::string stacks;
        // The outer loop turns statistics on through kDisableHttpErrorInfo and the inner one
        // changes the version, which gives the four letters their order.
        for (const std::uint32_t flags : {0u, http_client_flags::kDisableHttpErrorInfo}) {
            for (const auto version : {HttpProtocolVersion::kHttp11, HttpProtocolVersion::kHttp2}) {
                config.flags = flags;
                config.httpProtocolVertion = version;
                stacks += StackOfNewClient();
            }
        }
        EXPECT_EQ(stacks, expected);
    }
}

TEST_F(Selector, SettingsReachItsOwnFactoriesWheneverTheyAreMadeButNotTheHosts) {
    const auto constructed = [&] { return host.Traces().Count("HttpClientFactoryPplImpl contruct"); };
    const auto construct = [&](vek::clsid_t classId) {
        const auto selector = host.Create<IHttpClientFactoryConstruct>(classId);
        EXPECT_OK(selector->Construct({.cachedConnectionIdleTimeout = 5}));
        return vek::TryQueryInterface<IHttpClientFactory3>(selector.get());
    };
    host.Flags().Set(kUsePplForStatisticInProduction, "1");
    factory = construct(kHttpFactorySelectorClassId);
    // The count is still 0 after Construct and 1 after the first statistics client: with these
    // flags the engine's factory is made on demand.
    EXPECT_EQ(constructed(), 0u);
    config.flags = http_client_flags::kDisableHttpErrorInfo;
    EXPECT_EQ(StackOfNewClient(), 'e');
    EXPECT_EQ(constructed(), 1u);

    // With the engine chosen, each Construct adds one without waiting for a client: 1 + 2 = 3.
    SelectStack(host, HttpStack::kEngine);
    construct(kHttpFactorySelectorClassId);
    construct(kHttpFactorySelectorForDeprecatedFactoryClassId);
    EXPECT_EQ(constructed(), 3u);

    // The engine's factories now come from the host's locator. Two more selectors are constructed
    // and a client runs on the engine, yet the count stays at 3: settings are not pushed into
    // factories that the host registered.
    const vek::clsid_t engine = kHttpClientFactoryPplClassId;
    host.Locator()->Register<IHttpClientFactory3>(host.Create<IHttpClientFactory3>(engine), engine);
    host.Locator()->Register<IHttpClientFactoryOld>(host.Create<IHttpClientFactoryOld>(engine), engine);
    construct(kHttpFactorySelectorForDeprecatedFactoryClassId);
    factory = construct(kHttpFactorySelectorClassId);
    EXPECT_EQ(StackOfNewClient(), 'e');
    EXPECT_EQ(constructed(), 3u);
}

TEST_F(Selector, TheOlderInterfacesAndTheVersionComeFromTheChosenFactory) {
    for (const HttpStack stack : {HttpStack::kEngine, HttpStack::kCurl}) {
        SelectStack(host, stack);
        factory = host.Create<IHttpClientFactory3>(kHttpFactorySelectorClassId);
        vek::objptr_t<IHttpClientAsync> first, second;
        ASSERT_OK(vek::TryQueryInterface<IHttpClientFactory>(factory.get())->CreateHttpClient(config, first.put()));
        ASSERT_OK(
            vek::TryQueryInterface<IHttpClientFactory2>(factory.get())->CreateHttpClient2({config}, second.put()));
        for (IHttpClientAsync* made : {first.get(), second.get()}) {
            client = vek::TryQueryInterface<IHttpClientAsync2>(made);
            EXPECT_OK(Fetch(server.Url()).result);
        }
        vek::string_view_t version;
        EXPECT_OK(vek::TryQueryInterface<ISubComponentVersion>(factory.get())
                      ->GetVersionString(SubComponent::kCurl, version));
        // The engine's factory answers the question about curl with success and an empty string,
        // so the result code alone would not tell the stacks apart.
        EXPECT_EQ(version.empty(), stack == HttpStack::kEngine);
    }
}

}  // namespace
}  // namespace wirehub::test
