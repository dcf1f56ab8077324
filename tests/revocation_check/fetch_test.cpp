#include <gmock/gmock.h>
#include <openssl/ssl.h>

#include "support/http_server.h"
#include "support/revocation_site.h"

namespace wirehub::test {
namespace {

using testing::HasSubstr;

/// `wirehub fetch --revocation` on either stack. Each call is a process of its own, and they share the cache.
class Fetch : public testing::TestWithParam<std::string> {
protected:
    std::string Run(const std::filesystem::path& ca, const std::string& url) const {
        return RunCli(
                   {"fetch", "--stack", GetParam(), "--revocation", "--data-dir", data / "cache", "--cacert", ca, url})
            .errors;
    }

    void ExpectVerdicts(RevocationMethod method) const {
        RevocationSite site(method);
        const std::string revoked = GetParam() == "engine" ? "result=0xa0010015" : "result=0xa0010002";
        for (const char* source : {"from the authorities", "from the cache"}) {
            SCOPED_TRACE(source);
            EXPECT_THAT(Run(site.CaFile(), site.Good().Url()), HasSubstr("result=0x00000000 status=200"));
            for (const auto* server : {&site.Revoked(), &site.UnderRevokedAuthority()}) {
                EXPECT_THAT(Run(site.CaFile(), server->Url()), HasSubstr(revoked));
                const HttpServer twin([](const SeenRequest&) { return Reply(200); }, LikeServer(*server));
                EXPECT_THAT(Run(site.CaFile(), twin.Url()), HasSubstr(revoked));
                EXPECT_TRUE(twin.WaitForEndedConnections(twin.Connections()));
                EXPECT_TRUE(twin.Requests().empty());
            }
            site.StopAuthorities();
        }
    }

    TempDir data;

private:
    /// For a server that shows the same certificate and staple, and can tell what it was asked.
    HttpServerOptions LikeServer(const RevocationSite::Server& server) const {
        const auto staple = +[](SSL* ssl, void* der) {
            const std::string& bytes = *static_cast<std::string*>(der);
            if (bytes.empty())
                return SSL_TLSEXT_ERR_NOACK;
            SSL_set_tlsext_status_ocsp_resp(ssl, OPENSSL_memdup(bytes.data(), bytes.size()), bytes.size());
            return SSL_TLSEXT_ERR_OK;
        };
        return {.tls = server.certificate.WriteFiles(data), .configureTls = [&server, staple](SSL_CTX* context) {
                    SSL_CTX_set_tlsext_status_cb(context, staple);
                    SSL_CTX_set_tlsext_status_arg(context, const_cast<std::string*>(&server.staple));
                }};
    }
};

TEST_P(Fetch, ByStaple) {
    ExpectVerdicts(RevocationMethod::kStaple);
}

TEST_P(Fetch, ByOcsp) {
    ExpectVerdicts(RevocationMethod::kOcsp);
}

TEST_P(Fetch, ByCrl) {
    ExpectVerdicts(RevocationMethod::kCrl);
}

TEST_P(Fetch, MustStapleNeedsAStaple) {
    const Certificate root = Certificate::Root();
    const Certificate server = root.Issue({.extensions = {{"tlsfeature", "status_request"}}});
    const auto ca = data.Write("root.crt", root.Pem());
    EXPECT_THAT(Run(ca, OpenSslServer(server).Url()), testing::ContainsRegex("result=0xa00100(02|13)"));
    const OpenSslServer stapling(server, {"-status_file", data.Write("staple", server.MakeOcspResponse({}))});
    EXPECT_THAT(Run(ca, stapling.Url()), HasSubstr("result=0x00000000"));
}

TEST_P(Fetch, DelegatedResponderNeedsItsUsage) {
    const Certificate root = Certificate::Root();
    const auto ca = data.Write("root.crt", root.Pem());
    for (const auto& [usage, result] :
         {std::pair("OCSPSigning", "result=0x00000000"), std::pair("serverAuth", "result=0xa0010002")}) {
        const std::uint16_t port = FreePort();
        const Certificate server = root.Issue(CheckedAt({OcspResponder::Url(port)}));
        const Certificate signer = root.Issue({.commonName = "responder", .extensions = {{"extendedKeyUsage", usage}}});
        const OcspResponder responder(port, root, {.good = {server}, .signer = signer});
        EXPECT_THAT(Run(ca, OpenSslServer(server).Url()), HasSubstr(result));
    }
}

INSTANTIATE_TEST_SUITE_P(, Fetch, testing::Values("engine", "curl"), [](const auto& info) { return info.param; });

}  // namespace
}  // namespace wirehub::test
