#include <netinet/in.h>

#include <deque>

#include "login_fixture.h"
#include "sspi/context.h"
#include "support/apache.h"
#include "support/nginx.h"
#include "support/squid.h"
#include "tasks/task.h"
#include "vek/text/base64.h"
#include "vek/text/utf.h"

namespace wirehub::test {
namespace {

using namespace proxy_settings_provider;
using testing::ElementsAre;
using testing::IsEmpty;

ProxySettings ProxyAt(std::uint16_t port, ProxyCredentials credentials = {}) {
    return {u"127.0.0.1", port, std::move(credentials)};
}

ProxyCredentials Login(ProxyAuthKind kind, const char16_t* password = u"wonder-land") {
    return {kind, u"alice", password};
}

struct Provider final : vek::Implements<proxy_settings_provider::IProxySettingsProvider, IProxySettingsProvider2> {
    pplx::task<ProxyList> ResolveProxy(vek::string_view_t, std::uint32_t, vek::CancellationToken) override {
        return pplx::task_from_result(proxies);
    }

    pplx::task<ProxyList> ResolveProxy(vek::string_view_t, std::uint32_t, vek::CancellationToken, std::uint32_t,
                                       std::uint32_t) override {
        return pplx::task_from_result(proxies);
    }

    pplx::task<EncryptedProxyCredentials> GetProxyAuthentication(const ProxySettings&,
                                                                 vek::CancellationToken) override {
        throw std::logic_error("the older prompt");
    }

    pplx::task<ProxySettings> GetProxyAuthentication2(const ProxySettings& proxy, vek::CancellationToken) override {
        if (answers.empty() && refusal == vek::kOk)
            return pplx::task<ProxySettings>(never);
        if (answers.empty())
            return tasks::TaskFromResultCode<ProxySettings>(refusal, pplx::get_ambient_scheduler());
        const ProxySettings answer = ProxyAt(proxy.port, answers.front());
        answers.pop_front();
        return pplx::task_from_result(answer);
    }

    void UpdateProxy(vek::string_view_t, const ProxySettings&, vek::result_t outcome) override {
        outcomes.push_back(outcome);
    }
    void InvalidateCache() override {}

    ProxyList proxies;
    std::deque<ProxyCredentials> answers;
    vek::result_t refusal = vek::kNotImplemented;  ///< Once the answers are used up; kOk never answers.
    pplx::task_completion_event<ProxySettings> never;
    std::vector<vek::result_t> outcomes;
};

std::string EchoBody(const SeenRequest& request) {
    return Reply(200, request.body);
}

/// The server's side of NTLM: the token that answers `token`, which is empty after a login and nothing after a failure.
std::optional<std::string> AcceptNtlm(sspi::Context& context, std::string_view token) {
    sspi::Credentials credentials;
    vek::bytes_t output;
    if (credentials.AcquireInbound(sspi::Package::kNtlm).Failed() ||
        context.Accept(credentials, vek::text::DecodeBase64(token), output).Failed())
        return std::nullopt;
    return std::string(vek::text::EncodeBase64(output));
}

/// Speaks squid's helper protocol, because the NTLM helper that comes with squid checks no password.
void NtlmHelper(HttpConnection& squid) {
    sspi::Context context;
    std::string line;
    for (std::string next; !(next = squid.ReadBytes(1)).empty();) {
        if (next != "\n") {
            line += next;
            continue;
        }
        if (line.starts_with("YR"))
            context = {};
        const std::optional<std::string> answer = AcceptNtlm(context, std::exchange(line, {}).substr(3));
        squid.Send(!answer ? "NA refused\n" : answer->empty() ? "AF alice\n" : "TT " + *answer + '\n');
    }
}

class Proxy : public LoginTest {
protected:
    Proxy() { m_config.customProxySettingsProvider = m_provider; }

    /// On a new client, so that no idle connection has logged in already.
    Fetched PostThrough(ProxyList proxies, const HttpServer& server) {
        m_client.reset();
        m_provider->proxies = std::move(proxies);
        return Fetch(Post(server.Url()));
    }

    void ExpectPasses(const ProxySettings& proxy) {
        for (const HttpServer* server : {&m_plain, &m_secure}) {
            const Fetched fetched = PostThrough({proxy}, *server);
            EXPECT_TRUE(fetched.body == m_body) << server->Url() << ' ' << fetched.result << ' ' << fetched.Status();
        }
    }

    std::vector<vek::result_t> TakeOutcomes() { return std::exchange(m_provider->outcomes, {}); }

    SquidOptions Asking(const std::string& scheme, const std::string& helper) const {
        return {"auth_param " + scheme + " program " + helper + "\nauth_param " + scheme +
                    " children 2\nacl known proxy_auth REQUIRED\nhttp_access allow known\n",
                ServerEnvironment()};
    }

    const vek::objptr_t<Provider> m_provider = vek::MakeObject<Provider>();
    const HttpServer m_plain{EchoBody};
    const HttpServer m_secure{EchoBody, Tls()};
};

TEST_F(Proxy, ForwardsAndTunnelsAndAnIdleTunnelNeedsNoConnect) {
    const Squid squid;
    ExpectPasses(ProxyAt(squid.Port()));
    EXPECT_TRUE(squid.WaitForRequest("POST " + m_plain.Url() + " 200"));
    EXPECT_EQ(Fetch("https://me:wonder-land@localhost:" + std::to_string(m_secure.Port())).Status(), 200);
    EXPECT_EQ(m_secure.Connections(), 1u);
    EXPECT_EQ(m_host.Traces().Count("new request CONNECT"), 1u);
    EXPECT_THAT(TakeOutcomes(), ElementsAre(vek::kOk, vek::kOk));

    HttpRequestParameters request = Get(m_plain.Url("/own"));
    request.customProxySettings = ProxySettings{u"http://localhost", squid.Port()};
    m_provider->proxies.clear();
    EXPECT_EQ(Fetch(request).Status(), 200);
    EXPECT_TRUE(squid.WaitForRequest("/own 200"));
    EXPECT_THAT(TakeOutcomes(), IsEmpty());
}

TEST_F(Proxy, TheNextIsTriedUntilTheLastGivesItsReason) {
    const Squid open;
    const Squid denying({"http_access deny all\n"});
    const ProxySettings dead = ProxyAt(FreePort());
    for (const HttpServer* server : {&m_plain, &m_secure}) {
        EXPECT_TRUE(PostThrough({dead, ProxyAt(denying.Port()), ProxyAt(open.Port())}, *server).body == m_body);
        EXPECT_TRUE(PostThrough({dead, {}}, *server).body == m_body);
        EXPECT_RESULT(PostThrough({dead}, *server).result, kCouldntConnect);
        EXPECT_RESULT(PostThrough({ProxyAt(denying.Port())}, *server).result, kProxyConnectForbidden);
        EXPECT_THAT(TakeOutcomes(),
                    ElementsAre(kProxyUnreachable, vek::kOk, kProxyUnreachable, vek::kOk, kProxyUnreachable));
    }
    m_provider->proxies = {ProxyAt(open.Port())};
    EXPECT_RESULT(Fetch("https://127.0.0.1:" + std::to_string(dead.port)).result, kProxyConnectOther);
}

TEST_F(Proxy, OneThatNeverAnswersLeavesTimeForTheNext) {
    // A listener whose queue is full drops further attempts in silence.
    const std::uint16_t port = FreePort();
    const sockaddr_in address{AF_INET, htons(port), {htonl(INADDR_LOOPBACK)}};
    const platform::Descriptor listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const platform::Descriptor queued(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_EQ(::bind(listener.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener.Get(), 0), 0);
    ASSERT_EQ(::connect(queued.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    m_provider->proxies.assign(20, ProxyAt(m_plain.Port()));
    m_provider->proxies[0].port = port;
    HttpRequestParameters request = Get("http://site.test/");
    request.connectTimeout = 10'000;
    EXPECT_EQ(Fetch(request).Status(), 200);
    EXPECT_THAT(TakeOutcomes(), ElementsAre(kProxyUnreachable, vek::kOk));
}

TEST_F(Proxy, ATunnelCarriesHttp2OnlyForTheRequestsThatTakeThatProxy) {
    const Squid squid(Squid::BasicLogin(m_pki.folder, kUser, kPassword));
    const Nginx nginx(
        {.tls = m_pki.files, .http2 = true, .directives = "return 200 \"$server_protocol $connection\";"});
    m_config.httpVersion = http_client::HttpProtocolVersion::kHttp2;
    const ProxyList tunnel = {ProxyAt(squid.Port(), Login(ProxyAuthKind::kAuto))};
    const auto fetchThrough = [&](const ProxyList& proxies) {
        m_provider->proxies = proxies;
        const std::string body = Fetch(nginx.Url()).body;
        EXPECT_TRUE(body.starts_with("HTTP/2.0 ")) << body;
        return body;
    };
    const std::string tunneled = fetchThrough(tunnel);
    const std::string direct = fetchThrough({});
    EXPECT_NE(direct, tunneled);
    EXPECT_EQ(fetchThrough(tunnel), tunneled);
    EXPECT_EQ(fetchThrough({}), direct);
    m_client.reset();
    EXPECT_TRUE(squid.WaitForRequest("200 alice"));
}

TEST_F(Proxy, BasicPromptsUntilTheLoginIsRightOrNoAnswerComes) {
    const Squid squid(Squid::BasicLogin(m_pki.folder, kUser, kPassword));
    ExpectPasses(ProxyAt(squid.Port(), Login(ProxyAuthKind::kAuto)));
    TakeOutcomes();

    const ProxyList anonymous = {ProxyAt(squid.Port())};
    m_provider->answers = {Login(ProxyAuthKind::kBasic, u"wrong"), Login(ProxyAuthKind::kBasic)};
    EXPECT_EQ(PostThrough(anonymous, m_secure).Status(), 200);
    EXPECT_THAT(TakeOutcomes(), ElementsAre(kProxyAccessDenied, vek::kOk));
    EXPECT_FALSE(m_secure.Requests().back().Header("Proxy-Authorization"));

    EXPECT_RESULT(PostThrough(anonymous, m_secure).result, kProxyConnectNoAuth);
    EXPECT_EQ(PostThrough({anonymous[0], {}}, m_secure).Status(), 200);
    m_provider->refusal = vek::kOperationCancelled;
    EXPECT_RESULT(PostThrough(anonymous, m_secure).result, kProxyConnectNoAuth);
    EXPECT_EQ(PostThrough(anonymous, m_plain).Status(), 407);

    m_provider->refusal = vek::kOk;
    const std::size_t prompts = m_host.Traces().Count("Request credentials");
    const auto unanswered = Client().Request(Get(m_secure.Url()));
    EXPECT_TRUE(m_host.Traces().WaitFor("Request credentials", prompts + 1));
    m_client.reset();
    EXPECT_RESULT(Finish(unanswered).result, vek::kOperationCancelled);
    m_provider->never.set(anonymous[0]);
}

TEST_F(Proxy, KerberosLogsInByPasswordAndByTicket) {
    ::unsetenv("NTLM_USER_FILE");
    const Squid squid(Asking("negotiate", Squid::KerberosHelper()));
    ExpectPasses(ProxyAt(squid.Port(), Login(ProxyAuthKind::kAuto)));
    EXPECT_TRUE(squid.WaitForRequest("200 alice@"));
    EXPECT_RESULT(PostThrough({ProxyAt(squid.Port(), Login(ProxyAuthKind::kAuto, u"wrong"))}, m_secure).result,
                  kProxyConnectNoAuth);
    EXPECT_RESULT(PostThrough({ProxyAt(squid.Port())}, m_secure).result, kProxyConnectNoAuth);
    LogIn();
    ExpectPasses(ProxyAt(squid.Port()));
}

TEST_F(Proxy, NtlmLogsInToTheProxyAndThroughItToTheServer) {
    const HttpServer helper(NtlmHelper);
    const std::string relay = m_pki.folder.Write("relay", "exec 3<>/dev/tcp/127.0.0.1/$1; cat <&3 & cat >&3");
    const Squid squid(Asking("ntlm", "/bin/bash " + relay + ' ' + std::to_string(helper.Port())));
    const ProxyCredentials wrong{ProxyAuthKind::kNtlm, u"WIREHUB.TEST\\alice", u"wrong"};
    EXPECT_RESULT(PostThrough({ProxyAt(squid.Port(), wrong)}, m_secure).result, kProxyConnectNoAuth);
    EXPECT_THAT(TakeOutcomes(), ElementsAre(kProxyAccessDenied));
    ExpectPasses(ProxyAt(squid.Port(), {ProxyAuthKind::kAuto, wrong.userName, u"wonder-land"}));
    ExpectPasses(ProxyAt(squid.Port()));
    EXPECT_EQ(m_plain.Requests().size(), 2u);

    const Apache plain(*this);
    const Apache secure(*this, m_pki.files);
    for (const Apache* apache : {&plain, &secure})
        EXPECT_TRUE(
            Fetch(LoggedIn(Post(apache->Url("/ntlm")), HttpAuthorizationKind::kNtlm, "WIREHUB.TEST\\alice")).body ==
            m_body);
}

TEST_F(Proxy, EncryptedCredentialsAreDecryptedOnceForEachRequest) {
    using namespace proxy_authorization;
    const HttpServer helper(NtlmHelper);
    const std::string relay = m_pki.folder.Write("relay", "exec 3<>/dev/tcp/127.0.0.1/$1; cat <&3 & cat >&3");
    const Squid ntlm(Asking("ntlm", "/bin/bash " + relay + ' ' + std::to_string(helper.Port())));
    const Squid basic(Squid::BasicLogin(m_pki.folder, kUser, kPassword));
    CountingCryptor& cryptor = CountDecryption();
    const auto encrypted = [&](ProxyAuthKind kind, std::string_view user) {
        return ProxyCredentials{.kind = kind,
                                .encryptedUserName = Encrypt(vek::AsBytes(vek::text::ToWide(user))),
                                .encryptedPassword = Encrypt(vek::AsBytes(vek::text::ToWide(kPassword)))};
    };
    // The flags that ask whether an NTLM proxy has a user name before it is tried.
    const struct {
        const Squid& proxy;
        ProxyCredentials credentials;
        std::uint32_t flags;
    } cases[] = {
        {ntlm, encrypted(ProxyAuthKind::kAuto, "WIREHUB.TEST\\alice"), kAll},
        {ntlm, encrypted(ProxyAuthKind::kNtlm, "WIREHUB.TEST\\alice"), kNtlmWithLogin},
        {basic, encrypted(ProxyAuthKind::kAuto, kUser), kAll},
    };
    for (const auto& item : cases) {
        m_config.proxyAuthorizationFlags = item.flags;
        for (const HttpServer* server : {&m_plain, &m_secure}) {
            cryptor.decrypted = 0;
            EXPECT_TRUE(PostThrough({ProxyAt(item.proxy.Port(), item.credentials)}, *server).body == m_body)
                << &item - cases << server->Url();
            EXPECT_EQ(cryptor.decrypted, 2) << &item - cases << server->Url();
        }
    }
}

TEST_F(Proxy, NtlmNeitherLoopsOnChallengesNorTakesItsStandInForTheRequest) {
    const HttpServer insatiable([challenge = std::make_shared<std::string>()](const SeenRequest& request) {
        if (sspi::Context context; challenge->empty())
            *challenge = AcceptNtlm(context, request.Header("Proxy-Authorization")->substr(5)).value_or("");
        return Reply(407, "who?", "Proxy-Authenticate: NTLM " + *challenge + "\r\n");
    });
    EXPECT_RESULT(PostThrough({ProxyAt(insatiable.Port(), Login(ProxyAuthKind::kNtlm))}, m_secure).result,
                  kProxyConnectNoAuth);
    EXPECT_EQ(insatiable.Requests().size(), 2u);
    EXPECT_EQ(insatiable.Connections(), 1u);

    EXPECT_TRUE(PostThrough({ProxyAt(m_plain.Port(), Login(ProxyAuthKind::kNtlm))}, m_plain).body == m_body);
    EXPECT_EQ(m_plain.Requests().at(0).method, "GET");
}

TEST_F(Proxy, TheAuthorizationFlagsDecideWhatIsSent) {
    using namespace proxy_authorization;
    const HttpServer proxy([](const SeenRequest& request) {
        if (const auto login = request.Header("Proxy-Authorization"))
            return Reply(200, login->substr(0, login->find(' ')));
        return Reply(
            407, "",
            "Proxy-Authenticate: basic realm=x\r\nproxy-authenticate: NTLM\r\nProxy-Authenticate: Negotiate\r\n");
    });
    const struct {
        std::uint32_t flags;
        ProxyCredentials credentials;
        std::string answer;
    } cases[] = {
        {kAll, Login(ProxyAuthKind::kAuto), "Negotiate"},
        {kAll & ~kNegotiate, Login(ProxyAuthKind::kAuto), "NTLM"},
        {kBasic, Login(ProxyAuthKind::kAuto), "Basic"},
        {0, Login(ProxyAuthKind::kAuto), ""},
        {kNtlmWithLogin, {}, ""},
        {kNtlmWithLogin, {ProxyAuthKind::kNtlm}, m_body},
        {kNtlmCurrentUser, {ProxyAuthKind::kNtlm}, "NTLM"},
        {kNtlmCurrentUser, Login(ProxyAuthKind::kNtlm), m_body},
        {kAll & ~kBasic, Login(ProxyAuthKind::kBasic), m_body},
    };
    for (const auto& item : cases) {
        m_config.proxyAuthorizationFlags = item.flags;
        m_provider->answers = {Login(ProxyAuthKind::kBasic)};
        EXPECT_TRUE(PostThrough({ProxyAt(proxy.Port(), item.credentials)}, m_plain).body == item.answer)
            << &item - cases;
    }

    // A user name with an empty password is a login too.
    const HttpServer echoing(
        [](const SeenRequest& request) { return Reply(200, request.Header("Proxy-Authorization").value_or("none")); });
    m_config.proxyAuthorizationFlags = kAll;
    EXPECT_TRUE(PostThrough({ProxyAt(echoing.Port(), Login(ProxyAuthKind::kBasic, u""))}, m_plain).body ==
                "Basic YWxpY2U6");
}

TEST_F(Proxy, AHandshakeThatStallsInTheTunnelTimesOut) {
    const HttpServer proxy([](HttpConnection& connection) {
        connection.ReadRequest();
        connection.Send("HTTP/1.1 200 OK\r\n\r\n");
        connection.WaitForClose();
    });
    HttpRequestParameters request = Get("https://site.test/");
    request.customProxySettings = ProxyAt(proxy.Port());
    request.connectTimeout = 200;
    EXPECT_RESULT(Fetch(request).result, vek::kOperationTimeout);
}

}  // namespace
}  // namespace wirehub::test
