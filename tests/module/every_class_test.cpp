/*
 * Makes and uses the module's classes within one host, then checks that the library leaves the
 * process, and does it all a second time. A Tour owns the host, its data folder and a shared
 * listener; Take goes through groups of classes, and services registered by one group stay in the
 * locator for the next. Most checks ask for success, not for exact results, since the aim is to
 * run each class once and see that nothing it started keeps the module loaded. The certificates
 * and the server belong to the test and serve both tours.
 */
#include <vek/memory_cryptor.h>
#include <wirehub/dns_resolver.h>
#include <wirehub/http_auth.h>
#include <wirehub/network_category.h>
#include <wirehub/network_info.h>
#include <wirehub/proxy_async_provider.h>
#include <wirehub/proxy_detector.h>
#include <wirehub/proxy_legacy_provider.h>
#include <wirehub/proxy_prompt.h>
#include <wirehub/revocation_cache.h>
#include <wirehub/secure_session.h>
#include <wirehub/ssl_session_cache.h>
#include <wirehub/url_normalizer.h>
#include <wirehub/wlan_info.h>

#include "host/network_services.h"
#include "host/proxy_services.h"
#include "host/revocation_services.h"
#include "support/http_client_fixture.h"
#include "support/network_namespace.h"
#include "vek/datetime/date_time.h"
#include "vek/object/services.h"
#include "vek/sync/event.h"

namespace wirehub::test {
namespace {

/// Whatever callback the classes below need.
class Listener final : public vek::Implements<ICertificatesRevocationCheckerCallback,
                                              INetworkConfigurationChangedEvents, IProxyAuthenticationCallback> {
public:
    // Both outcomes of a check set the same event, so a waiter learns that an answer came but not
    // which one.
    vek::result_t CertificateChecked(CertRevokeStatus) override { return CheckFailed(vek::kOk); }

    vek::result_t CheckFailed(vek::result_t) override {
        checked.Set();
        return vek::kOk;
    }

    vek::result_t OnNetworkConfigurationChanged() override { return vek::kOk; }
    vek::result_t PromptAuthentication(std::uint32_t, ProxySettings&) override { return vek::kOperationCancelled; }

    // Resets itself when a wait succeeds, so each checker in UseRevocation has to signal anew; a
    // signal left over from the one before cannot pass for its answer.
    vek::Event checked{vek::Event::Mode::kAutoReset};
};

/// One life of the module, in which each of its classes is made and used.
class Tour {
public:
    Tour(const TestPki& pki, const HttpServer& server) : m_pki(pki), m_server(server) {}

    // An ASSERT that fails inside a step leaves that step alone, and the tour goes on with the
    // next.
    void Take() {
        UseNames();
        UseNetworkInformation();
        UseProxies();
        UseSecurity();
        UseRevocation();
        UseCurrentClients();
        UseDeprecatedClients();
    }

private:
    void UseNames() {
        using namespace dns;
        vek::string_t url;
        EXPECT_OK(m_host.Create<url_normalizer::IUrlNormalizerWithDefaults>(url_normalizer::kUrlNormalizerClassId)
                      ->Normalize("Bücher", url_normalizer::UrlForm::kPlain, url));

        // Registered before the resolvers are made, so that the cache is already in the locator
        // when they are created.
        m_host.Locator()->Register<IDnsCache>(m_host.Create<IDnsCache>(kDnsCacheClassId));
        AddressTexts addresses;
        HostNames names;
        for (const vek::clsid_t classId : {kForwardResolverClassId, kCachingResolverClassId})
            EXPECT_OK(m_host.Create<IForwardResolver>(classId)->Resolve(u"localhost", nullptr, addresses));
        EXPECT_OK(m_host.Create<IReverseLookuper>(kReverseLookuperClassId)->Lookup("127.0.0.1", nullptr, names));
    }

    void UseNetworkInformation() {
        // These two make the providers and both event dispatchers, which the providers subscribe to; no event is sent
        // through them here.
        host::RegisterNetworkInfo(m_host);
        host::RegisterWlanInfo(m_host);
        ConnectionStatus status;
        // Waits for the status for at most kPatienceMs, so a provider that never learns it fails
        // the test instead of blocking it.
        EXPECT_OK(vek::objclient::GetInterface<INetworkInfoProvider2>(m_host.Locator())
                      ->GetNetworkStatus(status, kPatienceMs));

        const auto changes =
            m_host.Create<INetworkConfigurationChangedEventsSubscription>(kNetworkConfigurationChangedEventsClassId);
        // Unsubscribing again keeps the dispatcher from holding the listener after this step.
        EXPECT_OK(changes->Subscribe(m_listener.get()));
        EXPECT_OK(changes->UnsubscribeAndWait(m_listener.get()));

        vek::vector_t<WlanNetworkInfo> accessPoints;
        for (const vek::clsid_t classId :
             {kWlanInfoProviderClassId, kRemoteWlanInfoProviderClassId, kWlanInfoProviderProxyClassId})
            EXPECT_OK(m_host.Create<IWlanAccessPointsProvider>(classId)->GetAvailableAccessPoints(accessPoints));
        const std::uint8_t elements[] = {0, 1, 'n', 1, 1, 0x82};
        WlanAccessPointInfo radio;
        EXPECT_OK(m_host.Create<IWiFiBeaconParser>(kWiFiBeaconParserClassId)->ParseBeaconFrame(elements, false, radio));
    }

    void UseProxies() {
        // This makes the detector, the provider and its task-based face, through which the requests below go.
        ProxyList proxies;
        EXPECT_OK(host::RegisterProxyServices(m_host)->ResolveProxy(u"http://a.test/", proxy_type::HTTP, kPatienceMs,
                                                                    proxies));

        // The listener answers each prompt with kOperationCancelled, so no proxy credentials are
        // ever supplied from here.
        m_host.Locator()->Register<IProxyAuthenticationCallback>(m_listener);
        vek::vector_t<LegacyProxySettings> legacy;
        EXPECT_OK(m_host.Create<IPsProvider>(kPsProviderAdapterClassId)
                      ->ResolveProxy({u"a.test", 80}, proxy_type::HTTP, legacy));
    }

    void UseSecurity() {
        vek::objptr_t<ISecureSettingsHasher> hasher;
        ASSERT_OK(m_host.Create<ISecureSettingsHasherFactory>(kSecureLogicFactoryClassId)
                      ->CreateSettingsHasher(hasher.put()));
        EXPECT_EQ(hasher->Hash({}), SettingsHash{});
        EXPECT_OK(m_host.Create<ISslSessionCache>(kSslSessionCacheClassId)
                      ->StoreSession("a.test", 443, 0, vek::AsBytes("session")));

        // The first NTLM message needs no server, but it goes through the whole GSSAPI layer.
        vek::objptr_t<vek::IObject> object;
        // Created through the module's own entry point, which yields a plain IObject; the
        // interface is asked for separately, and a null answer stops the step before auth is used.
        ASSERT_OK(m_host.Module().CreateObject(kHttpAuthSspiClassId, {.locator = m_host.Locator()}, object.put()));
        const auto auth = vek::TryQueryInterface<IHttpAuthSspi>(object.get());
        ASSERT_TRUE(auth);
        // The authenticator takes the password encrypted, so it goes through the host's cryptor
        // first. What is encrypted are the UTF-16 bytes without a terminator: 11 characters make
        // 22 bytes.
        const std::u16string_view password = u"wonder-land";
        vek::bytes_t encrypted;
        ASSERT_OK(vek::objclient::GetInterface<vek::IMemoryCryptor>(m_host.Locator())
                      ->Encrypt(encrypted, {reinterpret_cast<const std::uint8_t*>(password.data()),
                                            password.size() * sizeof(char16_t)}));
        const vek::string_t token =
            auth->CreateAuthenticator(u"WIREHUB.TEST\\alice", encrypted, 0, u"", u"")->GetFirstToken();
        // Sixteen base64 characters stand for exactly twelve bytes, so this prefix does not change
        // with whatever follows the message type.
        EXPECT_TRUE(token.starts_with("TlRMTVNTUAABAAAA")) << token;  // "NTLMSSP", then message type 1
    }

    void UseRevocation() {
        host::RegisterRevocationServices(m_host);
        // The checkers find their HTTP client factory in the locator, so it is registered before
        // any of them is made.
        m_host.Locator()->Register<IHttpClientFactory>(m_host.Create<IHttpClientFactory>(kHttpFactorySelectorClassId));
        // These strings own the bytes that chain and the staple argument merely view, so they have
        // to live until the last checker has answered.
        const std::string root = m_pki.root.Der(), leaf = m_pki.server.Der(),
                          staple = m_pki.server.MakeOcspResponse({});
        const vek::bytes_view_t chain[] = {vek::AsBytes(root), vek::AsBytes(leaf)};
        for (const vek::clsid_t classId :
             {kAsyncCertRevokeFacadeClassId, kCertRevokeFacadeClassId, kCertRevokeFacadeSelectorClassId}) {
            const auto checker = m_host.Create<ICertificatesRevocationChecker2>(classId);
            // Held until the wait below is over, so the request is not let go while its answer is
            // still due.
            vek::objptr_t<vek::IRequestController> check;
            ASSERT_OK(checker->CheckCertificatesRevocation(nullptr, {}, chain, vek::AsBytes(staple), kCheckAll,
                                                           vek::datetime::GetSystemTimeAsFileTime(), m_listener.get(),
                                                           check.put()));
            // Waiting inside the loop keeps the checks one at a time, which the single shared
            // event relies on.
            EXPECT_OK(m_listener->checked.Wait(kPatienceMs));
        }
    }

    void UseCurrentClients() {
        EXPECT_OK(m_host.Create<IHttpQualityStatSender>(kHttpQualityStatSenderClassId)->SendHttpErrorInfoStat({}));

        const std::string root = m_pki.root.Der();
        // The server's certificate comes from the same test PKI, so the clients need its root to
        // accept the connection. The blob views the string above, which therefore stays in scope
        // for the whole loop.
        const CertificateBlob roots[] = {{vek::AsBytes(root)}};
        HttpClientConfig config;
        config.caCertificates = roots;
        for (const vek::clsid_t classId :
             {kHttpClientFactoryPplClassId, kAdvancedHttpClientFactoryForUpdaterClassId, kHttpFactorySelectorClassId}) {
            vek::objptr_t<IHttpClientAsync2> client;
            ASSERT_OK(m_host.Create<IHttpClientFactory3>(classId)->CreateHttpClient(config, client.put()));
            const auto call = vek::MakeObject<Call>();
            ASSERT_OK(client->Request(m_server.Url(), {}, HttpMethod::kGet, nullptr, nullptr, call.get(),
                                      call->handle.put()));
            // The wait comes before the client goes out of scope at the end of the turn, so the
            // request completes on a living client.
            EXPECT_EQ(call->Wait().status, 200u);
        }
    }

    // The old interface is synchronous: Request returns once the response is filled in, so there
    // is no callback or handle to keep. No configuration is passed, and hence no root certificate
    // either.
    void UseDeprecatedClients() {
        for (const vek::clsid_t classId : {kHttpClientFactoryClassId, kAdvancedHttpClientFactoryClassId,
                                           kHttpFactorySelectorForDeprecatedFactoryClassId}) {
            vek::objptr_t<IHttpClient> client;
            ASSERT_OK(m_host.Create<IHttpClientFactoryOld>(classId)->CreateOldClientWithoutProxySupport(client.put()));
            HttpResponseInfo response;
            EXPECT_OK(client->Request(Wide(m_server.Url()), {}, HttpMethod::kGet, nullptr, nullptr, response));
        }
    }

    // Borrowed from the test, which has to keep both alive until the tour is destroyed.
    const TestPki& m_pki;
    const HttpServer& m_server;
    // Declared before the host, which needs its path, and so removed after the host has gone and
    // can no longer write there.
    const TempDir m_data;
    TestHost m_host{{.dataDir = m_data.Path(), .traceLevel = vek::TraceLevel::kVerbose}};
    const vek::objptr_t<Listener> m_listener = vek::MakeObject<Listener>();
};

TEST(Module, EveryClassWorksAndLetsTheModuleUnloadTwice) {
    // Comes before the server, so that the server and the clients share the same isolated network.
    const NetworkNamespace network;
    // Proxy settings inherited from the environment could send the requests somewhere other than
    // the test server.
    for (const char* variable : {"http_proxy", "https_proxy", "HTTPS_PROXY", "auto_proxy"})
        ::unsetenv(variable);
    const TestPki pki;
    const HttpServer server(Echo, {.tls = pki.files});
    // The second life shows that the module can be loaded and used again after a full unload.
    for (int life = 0; life < 2; ++life) {
        // The tour is a temporary, destroyed at the end of this statement together with its host;
        // otherwise the library would still be mapped when the next line looks.
        Tour(pki, server).Take();
        EXPECT_THAT(ReadFile("/proc/self/maps"), testing::Not(testing::HasSubstr("libwirehub.so")));
    }
}

}  // namespace
}  // namespace wirehub::test
