#include <vek/impersonation.h>
#include <wirehub/http_auth.h>

#include "http/common/headers.h"
#include "login_fixture.h"
#include "support/apache.h"

namespace wirehub::test {
namespace {

using enum HttpAuthorizationKind;
using testing::HasSubstr;

class ServerLogin : public LoginTest {
protected:
    void ExpectAdmitted(HttpRequestParameters request) {
        SCOPED_TRACE(request.url);
        const Fetched fetched = Fetch(std::move(request));
        ASSERT_EQ(fetched.Status(), 200) << fetched.result;
        EXPECT_TRUE(fetched.body == m_body);
        EXPECT_THAT(std::string(http::FindHeaderValue(fetched.response->headers, "X-User")), HasSubstr(kUser));
    }

    vek::result_t ResultOfStart(HttpRequestParameters request) {
        try {
            return Fetch(std::move(request)).result;
        } catch (const vek::exception& failure) {
            return failure.GetResultCode();
        }
    }
};

TEST_F(ServerLogin, EverySchemeBringsItsBodyToApacheAndAWrongPasswordDoesNot) {
    const Apache apache(*this, m_pki.files);
    const std::tuple<HttpAuthorizationKind, const char*, const char*> logins[] = {
        {kBasic, "/basic", "alice"},
        {kNtlm, "/ntlm", "WIREHUB.TEST\\alice"},
        {kNegotiate, "/kerberos", "alice"},
    };
    for (const auto& [kind, path, user] : logins) {
        ExpectAdmitted(LoggedIn(Post(apache.Url(path)), kind, user));
        EXPECT_EQ(Fetch(Post(apache.Url(path))).Status(), 401) << "the login has stayed on a pooled connection";
        EXPECT_EQ(Fetch(LoggedIn(Post(apache.Url(path)), kind, user, "wrong")).Status(), 401);
    }
}

TEST_F(ServerLogin, WithoutAUserNameItIsTheCurrentUser) {
    const Apache apache(*this);
    ExpectAdmitted(LoggedIn(Post(apache.Url("/ntlm")), kNtlm, "", ""));
    // With no ticket, Negotiate takes NTLM and its second leg.
    ExpectAdmitted(LoggedIn(Post(apache.Url("/negotiate")), kNegotiate, "", ""));
    LogIn();
    ExpectAdmitted(LoggedIn(Post(apache.Url("/kerberos")), kNegotiate, "", ""));
}

TEST_F(ServerLogin, ALoginIsDecryptedOnceAndTheCurrentUserNeedsNoCryptor) {
    const Apache apache(*this);
    // A redirect on the same site keeps the login, and starts the exchange again.
    const HttpServer server([](const SeenRequest& request) {
        return request.target == "/" ? Reply(200, request.body) : Reply(307, "", "Location: /\r\n");
    });
    CountingCryptor& cryptor = CountDecryption();
    EXPECT_TRUE(Fetch(LoggedIn(Post(server.Url("/away")), kNtlm)).body == m_body);
    EXPECT_EQ(server.Requests().size(), 4u);
    EXPECT_EQ(cryptor.decrypted, 2);

    const HttpRequestParameters withCredentials = LoggedIn(Get(apache.Url("/ntlm")), kNtlm);
    m_client.reset();
    m_host.Locator()->Register<vek::IMemoryCryptor>(nullptr);
    const auto currentUser = [&](HttpAuthorizationKind kind, std::string_view path) {
        HttpRequestParameters request = Post(apache.Url(path));
        request.httpAuthorization = {kind};
        ExpectAdmitted(std::move(request));
    };
    currentUser(kNtlm, "/ntlm");
    currentUser(kNegotiate, "/negotiate");
    LogIn();
    currentUser(kNegotiate, "/kerberos");
    EXPECT_RESULT(ResultOfStart(withCredentials), vek::kNotSupported);
}

TEST_F(ServerLogin, AServerThatNeverChallengesGetsTheBodyAndAnotherOriginNoToken) {
    const HttpServer other(AlwaysOk);
    const HttpServer server([&](const SeenRequest& request) {
        return request.target == "/" ? Reply(200, request.body) : Reply(307, "", "Location: " + other.Url() + "\r\n");
    });
    HttpRequestParameters request = LoggedIn(Post(server.Url()), kNtlm);
    request.headers = {{"Content-Length", std::to_string(m_body.size()).c_str()}};
    EXPECT_TRUE(Fetch(request).body == m_body);
    EXPECT_EQ(server.Requests().at(0).Header("Content-Length"), "0");
    EXPECT_TRUE(Fetch(LoggedIn(Post(server.Url()), kNegotiate)).body == m_body);
    EXPECT_EQ(server.Requests().size(), 3u);

    EXPECT_EQ(Fetch(LoggedIn(Post(server.Url("/away")), kNtlm)).body, "ok");
    ASSERT_EQ(other.Requests().size(), 1u);
    EXPECT_FALSE(other.Requests()[0].Header("Authorization"));
    EXPECT_TRUE(other.Requests()[0].body == m_body);
}

TEST_F(ServerLogin, LoginsThatCannotBeSent) {
    const HttpServer server(AlwaysOk);
    HttpRequestParameters twice = LoggedIn(Get(server.Url()), kBasic);
    twice.headers = {{"authorization", "Bearer x"}};
    EXPECT_RESULT(ResultOfStart(twice), vek::kInvalidArgument);
    EXPECT_RESULT(ResultOfStart(LoggedIn(Get(server.Url()), kBasic, "a:b")), vek::kInvalidArgument);
    EXPECT_RESULT(ResultOfStart(LoggedIn(Get(server.Url()), kAny)), vek::kNotSupported);
    EXPECT_OK(ResultOfStart(LoggedIn(Get(server.Url()), kBasic, "", "")));
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_FALSE(server.Requests()[0].Header("Authorization"));
    // An empty password is still a login.
    EXPECT_OK(ResultOfStart(LoggedIn(Get(server.Url()), kBasic, "bob", "")));
    EXPECT_EQ(server.Requests().at(1).Header("Authorization"), "Basic Ym9iOg==");

    m_client.reset();
    m_config.httpVersion = http_client::HttpProtocolVersion::kHttp2;
    EXPECT_RESULT(ResultOfStart(LoggedIn(Get(server.Url()), kNtlm)), vek::kNotSupported);
}

TEST_F(ServerLogin, ASilentKdcHoldsUpNoOtherRequestAndEndsInATimeOut) {
    const HttpServer server(AlwaysOk);
    std::optional<HttpServer> kdc(std::in_place, [](HttpConnection& connection) { connection.Hang(); });
    const std::string realm =
        "[libdefaults]\ndefault_realm = SILENT\nudp_preference_limit = 1\n[realms]\nSILENT = {\nkdc = 127.0.0.1:";
    ::setenv("KRB5_CONFIG", m_pki.folder.Write("krb5.conf", realm + std::to_string(kdc->Port()) + "\n}\n").c_str(), 1);

    HttpRequestParameters request = LoggedIn(Get(server.Url()), kNegotiate);
    const auto waiting = Client().Request(request);
    ASSERT_TRUE(kdc->WaitForConnections(1));
    request.connectTimeout = 50;
    EXPECT_RESULT(Fetch(request).result, vek::kOperationTimeout);
    EXPECT_EQ(Fetch(server.Url()).body, "ok");
    EXPECT_FALSE(waiting.is_done());
    kdc.reset();
    Finish(waiting);
    m_client.reset();
}

struct Impersonator final : vek::Implements<vek::IUserImpersonator> {
    vek::result_t Impersonate() override { return calls += '(', vek::kOk; }
    vek::result_t Revert() override { return calls += ')', vek::kOk; }

    std::string calls;
};

TEST_F(ServerLogin, ImpersonationIsRevertedWhetherOrNotThereAreCredentials) {
    const HttpServer server(AlwaysOk);
    const auto impersonator = vek::MakeObject<Impersonator>();
    m_host.Locator()->Register<vek::IUserImpersonator>(impersonator);
    m_config.proxyImpersonationStrategy = http_client::ImpersonationStrategy::kNone;
    EXPECT_OK(Fetch(LoggedIn(Get(server.Url()), kNtlm)).result);
    EXPECT_TRUE(vek::Failed(Fetch(LoggedIn(Get(server.Url()), kNtlm, std::string_view("a\0b", 3))).result));
    EXPECT_EQ(impersonator->calls, "()()");
}

TEST_F(ServerLogin, TheHostRunsAnExchangeOfItsOwnWithTheModulesObject) {
    const Apache apache(*this);
    vek::objptr_t<vek::IObject> object;
    ASSERT_EQ(m_host.Module().CreateObject(kHttpAuthSspiClassId, {.locator = m_host.Locator()}, object.put()),
              vek::kOk);
    const auto auth = vek::TryQueryInterface<IHttpAuthSspi>(object.get());
    const std::u16string_view text = u"wonder-land";
    const vek::bytes_t password = Encrypt({reinterpret_cast<const std::uint8_t*>(text.data()), text.size() * 2});
    const auto withToken = [&](const char* path, const char* scheme, const vek::string_t& token) {
        HttpRequestParameters request = Post(apache.Url(path));
        request.headers = {{"Authorization", scheme + token}};
        return request;
    };

    const auto ntlm = auth->CreateAuthenticator(u"WIREHUB.TEST\\alice", password, 0, u"", u"");
    const Fetched challenge = Fetch(withToken("/ntlm", "NTLM ", ntlm->GetFirstToken()));
    ASSERT_EQ(challenge.Status(), 401);
    const vek::string_view_t token = http::FindHeaderValue(challenge.response->headers, "WWW-Authenticate").substr(5);
    ExpectAdmitted(withToken("/ntlm", "NTLM ", ntlm->GetNextToken(token)));
    EXPECT_ANY_THROW(ntlm->GetNextToken(token));

    m_client.reset();
    const auto kerberos = auth->CreateAuthenticator(u"alice", password, 1, u"HTTP", u"127.0.0.1");
    ExpectAdmitted(withToken("/kerberos", "Negotiate ", kerberos->GetFirstToken()));
    EXPECT_FALSE(auth->CreateAuthenticator(u"", {}, 0, u"", u"")->GetFirstToken().empty());
}

}  // namespace
}  // namespace wirehub::test
