#include <openssl/ssl.h>
#include <vek/impersonation.h>
#include <wirehub/proxy_provider.h>

#include "curl_test.h"
#include "host/proxy_services.h"
#include "support/http2_script.h"
#include "support/kdc.h"
#include "support/squid.h"
#include "vek/sync/event.h"
#include "vek/text/base64.h"

namespace wirehub::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

ProxySettings ProxyAt(std::uint16_t port, ProxyCredentials credentials = {}) {
    return {u"127.0.0.1", port, std::move(credentials)};
}

const ProxyCredentials kLogin{ProxyAuthKind::kBasic, u"user", u"secret"};

struct Provider final : vek::Implements<IProxySettingsProvider> {
    vek::result_t ResolveProxy(vek::wstring_view_t, std::uint32_t, std::uint32_t, ProxyList& out) override {
        out = proxies;
        return proxies.empty() ? vek::kNotFound : vek::kOk;
    }

    vek::result_t GetProxyAuthenticationAsync(const ProxySettings&, IProxyAuthenticationCompletion* asker,
                                              vek::IRequestController**) override {
        if (!prompts)
            return vek::kNotImplemented;
        completion = asker;
        prompted.Set();
        return vek::kOk;
    }

    vek::result_t UpdateProxy2(vek::wstring_view_t, const ProxySettings&, vek::result_t outcome) override {
        outcomes.push_back(outcome);
        return vek::kOk;
    }

    vek::result_t UpdateProxy(vek::wstring_view_t, const ProxySettings&) override { return vek::kNotImplemented; }

    vek::objptr_t<IProxyAuthenticationCompletion> TakePrompt() {
        EXPECT_OK(prompted.Wait(kPatienceMs));
        return std::move(completion);
    }

    ProxyList proxies;
    bool prompts = false;
    std::vector<vek::result_t> outcomes;
    vek::objptr_t<IProxyAuthenticationCompletion> completion;
    vek::Event prompted{vek::Event::Mode::kAutoReset};
};

class Proxies : public CurlTest {
protected:
    Proxies() { host.Locator()->Register<IProxySettingsProvider>(provider); }

    const vek::objptr_t<Provider> provider = vek::MakeObject<Provider>();
    const HttpServer plain{Echo};
    const HttpServer secure{Echo, {.tls = pki.files}};
};

TEST_F(Proxies, ARefusedTunnelHasACodeForEachReason) {
    const Squid denying({"http_access deny all\n"});
    const Squid asking(Squid::BasicLogin(pki.folder, "user", "secret"));
    const Squid open;
    ::setenv("no_proxy", "*", 1);
    provider->proxies = {ProxyAt(denying.Port())};
    EXPECT_RESULT(Fetch(secure.Url()).result, kProxyConnectForbidden);
    provider->proxies = {ProxyAt(asking.Port())};
    EXPECT_RESULT(Fetch(secure.Url()).result, kProxyConnectNoAuth);
    provider->proxies = {ProxyAt(open.Port())};
    EXPECT_RESULT(Fetch(LocalUrl(FreePort(), "https://127.0.0.1")).result, kProxyConnectOther);
    EXPECT_EQ(Fetch(secure.Url()).body, "GET");
}

// A tunnel that an earlier request made brings no answer to CONNECT: the first head in it is the server's, and faulty
// framing in it leaves the tunnel unfit for the next request, as it does a connection.
TEST_F(Proxies, FaultyFramingInAReusedTunnelClosesIt) {
    static constexpr std::string_view kChunkedHttp10 =
        "HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n";
    const HttpServer proxy(
        [](HttpConnection& connection) {
            if (!connection.ReadHead() || !connection.Send("HTTP/1.1 200 Connection established\r\n\r\n") ||
                !connection.StartTls())
                return;
            for (int answered = 0; connection.ReadRequest(); ++answered)
                connection.Send(connection.Index() == 0 && answered == 1 ? kChunkedHttp10 : Reply(200, "next"));
        },
        {.tls = pki.files, .tlsOnAccept = false});
    provider->proxies = {ProxyAt(proxy.Port())};
    EXPECT_EQ(Fetch(proxy.Url("/first")).body, "next");
    EXPECT_EQ(Fetch(proxy.Url("/chunked")).body, "hello");
    EXPECT_EQ(Fetch(proxy.Url("/last")).body, "next");
    const std::vector<SeenRequest> requests = proxy.Requests();
    ASSERT_EQ(requests.back().target, "/last");
    EXPECT_NE(requests.back().connection, 0u) << "through the first tunnel";
}

TEST_F(Proxies, ADeadProxyIsReportedAndTheNextOneTried) {
    const HttpServer proxy(Echo);
    ::setenv("http_proxy", proxy.Url().c_str(), 1);
    EXPECT_OK(Fetch(plain.Url()).result);
    EXPECT_EQ(plain.Requests().size(), 1u);

    config.proxyAuthorizationFlags = proxy_authorization::kBasic;
    NewClient();
    provider->proxies = {ProxyAt(plain.Port(), {ProxyAuthKind::kNegotiate}), ProxyAt(FreePort()),
                         ProxyAt(proxy.Port())};
    EXPECT_EQ(Send(HttpMethod::kPost, "http://site.test/a", "abc").body, "POSTabc");
    EXPECT_EQ(proxy.Requests().at(0).target, "http://site.test/a");
    provider->proxies.pop_back();
    EXPECT_RESULT(Fetch("http://site.test/").result, kCouldntConnect);
    EXPECT_THAT(provider->outcomes, ElementsAre(vek::kOk, kProxyUnreachable, vek::kOk, kProxyUnreachable));

    PinTo(plain.Port());
    options.endpointFlags = kEndpointBypassesProxy;
    EXPECT_OK(Fetch("http://site.test/").result);
}

TEST_F(Proxies, APlainRequestBringsItsLoginUnaskedOnlyAfterThreeSuccesses) {
    const HttpServer proxy([](const SeenRequest& request) {
        return request.Header("Proxy-Authorization") ? Echo(request)
                                                     : Reply(407, "who?", "proxy-authenticate: basic realm=x\r\n");
    });
    provider->proxies = {ProxyAt(proxy.Port(), kLogin)};
    for (const std::size_t requests : {2, 4, 6, 7}) {
        EXPECT_EQ(Fetch("http://site.test/").body, "GET");
        EXPECT_EQ(proxy.Requests().size(), requests);
    }
    ExpectUntraced("dXNlcjpzZWNyZXQ");
}

TEST_F(Proxies, APromptMayAnswerLateRefuseOrNeverAnswer) {
    const Squid squid(Squid::BasicLogin(pki.folder, "user", "secret"));
    config.connectionIdleTimeout = 0;
    provider->prompts = true;
    provider->proxies = {ProxyAt(squid.Port())};
    auto call = Start(secure.Url());
    provider->TakePrompt()->CompleteSuccess(ProxyAt(squid.Port(), {ProxyAuthKind::kBasic, u"user", u"wrong"}));
    const auto prompt = provider->TakePrompt();
    prompt->CompleteSuccess(ProxyAt(squid.Port(), kLogin));
    prompt->CompleteError(vek::kUnexpected);
    EXPECT_EQ(call->Wait().body, "GET");
    EXPECT_THAT(provider->outcomes, ElementsAre(kProxyAccessDenied, vek::kOk));

    provider->proxies.emplace_back();
    call = Start(secure.Url());
    provider->TakePrompt()->CompleteError(vek::kAccessDenied);
    EXPECT_OK(call->Wait().result);
    call = Start(secure.Url());
    provider->TakePrompt()->CompleteError(vek::kOperationCancelled);
    EXPECT_RESULT(call->Wait().result, kProxyConnectNoAuth);

    call = Start(plain.Url());
    const auto unanswered = provider->TakePrompt();
    client.reset();
    EXPECT_RESULT(call->Wait().result, vek::kOperationCancelled);
    unanswered->CompleteSuccess(ProxyAt(squid.Port(), kLogin));
}

TEST_F(Proxies, TheModulesOwnProviderPromptsAndRemembersTheLogin) {
    const Squid squid(Squid::BasicLogin(pki.folder, "user", "secret"));
    const auto prompts = std::make_shared<std::atomic<int>>();
    host::RegisterProxyServices(host, {.fixedProxy = squid.Address(), .prompt = [prompts](ProxySettings& proxy) {
                                           proxy.credentials = kLogin;
                                           return ++*prompts == 1;
                                       }});
    EXPECT_EQ(Fetch(plain.Url()).body, "GET");
    EXPECT_EQ(Fetch(secure.Url()).body, "GET");
    EXPECT_TRUE(squid.WaitForRequest("200 user"));
}

/// An NTLM challenge that asks for names in 8-bit text, and offers extended session security and target information,
/// without which the login would not answer it.
constexpr std::string_view kNtlmChallenge = "TlRMTVNTUAACAAAAAAAAADAAAAACgogAU3J2Tm9uY2UAAAAAAAAAAAAAAAAwAAAA";

/// Challenges a client's first NTLM message with `challenge`, and answers its last with that message itself.
HttpServer::Responder NtlmPeer(int status, std::string challengeHeader, std::string loginHeader,
                               std::string_view challenge = kNtlmChallenge) {
    return [=](const SeenRequest& request) {
        const std::string login = request.Header(loginHeader).value_or("");
        if (login.starts_with("NTLM TlRMTVNTUAAD"))
            return Reply(200, vek::AsText(vek::text::DecodeBase64(login.substr(5))));
        const std::string token = login.empty() ? "" : " " + std::string(challenge);
        return Reply(status, "who?", challengeHeader + ": NTLM" + token + "\r\n");
    };
}

struct Impersonator final : vek::Implements<vek::IUserImpersonator> {
    vek::result_t Impersonate() override { return ++calls, vek::kOk; }
    vek::result_t Revert() override { return vek::kOk; }

    std::atomic<int> calls = 0;
};

TEST_F(Proxies, NtlmLogsInToAProxyAndToAServerAsTheHostsUser) {
    const HttpServer proxy(NtlmPeer(407, "Proxy-Authenticate", "Proxy-Authorization"));
    const HttpServer server(NtlmPeer(401, "WWW-Authenticate", "Authorization"));
    const auto impersonator = vek::MakeObject<Impersonator>();
    host.Locator()->Register<vek::IUserImpersonator>(impersonator);
    Fetch(plain.Url());
    EXPECT_EQ(impersonator->calls, 0);

    provider->proxies = {ProxyAt(proxy.Port(), {ProxyAuthKind::kAuto, u"REALM\\carol", u"secret"})};
    EXPECT_THAT(Send(HttpMethod::kPost, "http://site.test/", "abc").body, HasSubstr("REALMcarol"));
    EXPECT_EQ(proxy.Requests().back().body, "abc");
    EXPECT_GT(impersonator->calls, 0);

    provider->proxies.clear();
    options.authorization = {AuthorizationKind::kNtlm, "dave", "secret"};
    const Answer answer = Fetch(server.Url());
    EXPECT_THAT(answer.body, HasSubstr("dave"));
    EXPECT_THAT(answer.headers, testing::Not(HasSubstr("Authenticate")));
    ExpectUntraced("secret");
}

/// Selects HTTP/2 when the client offers it, else HTTP/1.1.
int SelectHttp2OrHttp11(SSL*, const unsigned char** name, unsigned char* size, const unsigned char* offered,
                        unsigned offeredSize, void*) {
    static constexpr unsigned char kServerProtocols[] = "\x02h2\x08http/1.1";
    return SSL_select_next_proto(const_cast<unsigned char**>(name), size, kServerProtocols,
                                 sizeof(kServerProtocols) - 1, offered, offeredSize) == OPENSSL_NPN_NEGOTIATED
               ? SSL_TLSEXT_ERR_OK
               : SSL_TLSEXT_ERR_ALERT_FATAL;
}

// libcurl answers a demand for an NTLM login over HTTP/2 by sending the request again, in the same transfer, on a
// connection of HTTP/1.1. A challenge there that asks for no target information is no more answered than elsewhere.
TEST_F(Proxies, NtlmLogsInToAServerThatSpeaksHttp2OverHttp11) {
    const struct {
        std::string_view challenge;
        int status;
    } cases[] = {
        {kNtlmChallenge, 200},
        {"TlRMTVNTUAACAAAAAAAAADAAAAACggAAU3J2Tm9uY2UAAAAAAAAAAAAAAAAwAAAA", 401},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.status);
        const HttpServer::Responder ntlm = NtlmPeer(401, "WWW-Authenticate", "Authorization", item.challenge);
        const HttpServer server(
            [&](HttpConnection& connection) {
                const unsigned char* protocol = nullptr;
                unsigned size = 0;
                SSL_get0_alpn_selected(connection.Ssl(), &protocol, &size);
                if (size == 2) {
                    h2::Greet(connection);
                    while (const std::uint32_t stream = h2::Expect(connection, NGHTTP2_HEADERS))
                        connection.Send(h2::Headers(stream, {{":status", "401"}, {"www-authenticate", "NTLM"}}, true));
                    return;
                }
                while (const auto request = connection.ReadRequest())
                    connection.Send(ntlm(*request));
            },
            {.tls = pki.files, .configureTls = [](SSL_CTX* context) {
                 SSL_CTX_set_alpn_select_cb(context, SelectHttp2OrHttp11, nullptr);
             }});
        config.httpProtocolVertion = HttpProtocolVersion::kHttp2;
        options.authorization = {AuthorizationKind::kNtlm, "dave", "secret"};
        NewClient();
        const Answer answer = Fetch(server.Url());
        EXPECT_EQ(answer.status, item.status);
        if (item.status == 200) {
            EXPECT_THAT(answer.body, HasSubstr("dave"));
        }
        // The login has moved to HTTP/1.1, and answered only the challenge that asks for target information.
        const std::vector<SeenRequest> requests = server.Requests();
        EXPECT_FALSE(requests.empty());
        EXPECT_EQ(std::ranges::count_if(
                      requests,
                      [](const SeenRequest& request) {
                          return request.Header("Authorization").value_or("").starts_with("NTLM TlRMTVNTUAAD");
                      }),
                  item.status == 200 ? 1 : 0);
    }
}

class KerberosProxy : protected Kdc, public Proxies {};

TEST_F(KerberosProxy, LogsInWithTheCurrentUsersTicket) {
    // Without a ticket, Negotiate would fall back to this identity.
    ::unsetenv("NTLM_USER_FILE");
    const Squid squid(
        {"auth_param negotiate program " + Squid::KerberosHelper() +
             "\nauth_param negotiate children 1\nacl known proxy_auth REQUIRED\nhttp_access allow known\n",
         ServerEnvironment()});
    provider->proxies = {ProxyAt(squid.Port())};
    EXPECT_RESULT(Fetch(secure.Url()).result, kProxyConnectNoAuth);
    LogIn();
    EXPECT_EQ(Fetch(secure.Url()).body, "GET");
    EXPECT_EQ(Fetch(plain.Url()).body, "GET");
    EXPECT_TRUE(squid.WaitForRequest("200 alice@"));
}

}  // namespace
}  // namespace wirehub::test
