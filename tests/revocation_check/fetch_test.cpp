/*
 * Runs the fetch command with revocation checking against local servers and judges it by the
 * result code and traces in its error output. The tests follow one path: make a root, write it out
 * as the CA file, issue a server certificate that may name a local responder or list, serve it,
 * and run the command on its address. The fixture's directory holds both those files and the
 * command's cache, so within a test an earlier run can decide a later one, and the order of runs
 * matters. Every test runs once for each stack, and the stacks report a revoked certificate with
 * different codes.
 */
#include <gmock/gmock.h>
#include <openssl/ssl.h>

#include "support/http_server.h"
#include "support/nginx.h"
#include "support/revocation_site.h"

namespace wirehub::test {
namespace {

using testing::HasSubstr;

/// `wirehub fetch --revocation` on either stack. Each call is a process of its own, and they share the cache.
class Fetch : public testing::TestWithParam<std::string> {
protected:
    // The cache directory is the same for all calls in a test and lasts as long as the fixture,
    // which gtest makes anew for each test.
    std::string Run(const std::filesystem::path& ca, const std::string& url, const char* traceLevel = "0") const {
        return RunCli({"fetch", "--stack", GetParam(), "--revocation", "--data-dir", data / "cache", "--cacert", ca,
                       "--trace", traceLevel, url})
            .errors;
    }

    // Goes through the same servers twice. The first round can ask the authorities; they are
    // stopped at its end, so the second must reach the same verdicts without them.
    void ExpectVerdicts(RevocationMethod method) const {
        RevocationSite site(method);
        const std::string revoked = GetParam() == "engine" ? "result=0xa0010015" : "result=0xa0010002";
        for (const char* source : {"from the authorities", "from the cache"}) {
            SCOPED_TRACE(source);
            EXPECT_THAT(Run(site.CaFile(), site.Good().Url()), HasSubstr("result=0x00000000 status=200"));
            for (const auto* server : {&site.Revoked(), &site.UnderRevokedAuthority()}) {
                EXPECT_THAT(Run(site.CaFile(), server->Url()), HasSubstr(revoked));
                // The twin repeats the handshake of the revoked server and records requests, which
                // shows that the command gave up before it sent one and not merely that it
                // reported an error.
                const HttpServer twin([](const SeenRequest&) { return Reply(200); }, LikeServer(*server));
                EXPECT_THAT(Run(site.CaFile(), twin.Url()), HasSubstr(revoked));
                // The connections must have ended before the requests are looked at, or one still
                // under way could deliver a request after the check had passed.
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
        // The plus turns the lambda into a plain function pointer, which the OpenSSL macro can
        // cast. A pointer carries no captures, so the staple comes in through the callback's
        // argument.
        const auto staple = +[](SSL* ssl, void* der) {
            const std::string& bytes = *static_cast<std::string*>(der);
            // Without a staple the handshake goes on and simply carries no status.
            if (bytes.empty())
                return SSL_TLSEXT_ERR_NOACK;
            // OpenSSL takes ownership of the buffer and frees it, so it must get a copy from its
            // own allocator and not the string's memory.
            SSL_set_tlsext_status_ocsp_resp(ssl, OPENSSL_memdup(bytes.data(), bytes.size()), bytes.size());
            return SSL_TLSEXT_ERR_OK;
        };
        // The context keeps the address of the server's staple, so the server must outlive the
        // twin. The cast only satisfies the void pointer parameter; the callback just reads the
        // string.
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

// The same certificate is served without and then with a staple, so the failure can only come from
// the missing staple. It names no responder or list to ask instead.
TEST_P(Fetch, MustStapleNeedsAStaple) {
    const Certificate root = Certificate::Root();
    const Certificate server = root.Issue({.extensions = {{"tlsfeature", "status_request"}}});
    const auto ca = data.Write("root.crt", root.Pem());
    EXPECT_THAT(Run(ca, OpenSslServer(server).Url()), testing::ContainsRegex("result=0xa00100(02|13)"));
    const OpenSslServer stapling(server, {"-status_file", data.Write("staple", server.MakeOcspResponse({}))});
    EXPECT_THAT(Run(ca, stapling.Url()), HasSubstr("result=0x00000000"));
}

// The responder calls the server good both times. Only the usage in its signer's certificate
// differs, so the failure with serverAuth means the answer was not accepted, not that it said
// revoked.
TEST_P(Fetch, DelegatedResponderNeedsItsUsage) {
    const Certificate root = Certificate::Root();
    const auto ca = data.Write("root.crt", root.Pem());
    for (const auto& [usage, result] :
         {std::pair("OCSPSigning", "result=0x00000000"), std::pair("serverAuth", "result=0xa0010002")}) {
        // The port is chosen first because the certificate must contain the responder's address,
        // while the responder needs the finished certificate.
        const std::uint16_t port = FreePort();
        const Certificate server = root.Issue(CheckedAt({OcspResponder::Url(port)}));
        const Certificate signer = root.Issue({.commonName = "responder", .extensions = {{"extendedKeyUsage", usage}}});
        const OcspResponder responder(port, root, {.good = {server}, .signer = signer});
        EXPECT_THAT(Run(ca, OpenSslServer(server).Url()), HasSubstr(result));
    }
}

// Each list does revoke the server or its issuer; its extensions settle whether that counts. For
// example, onlyCA:TRUE decides when the revoked certificate is the issuer, but not when it is the
// server's own.
TEST_P(Fetch, OnlyACompleteCrlForItsPointDecides) {
    using Extensions = std::map<std::string, std::string>;
    const Nginx lists({.directives = "default_type application/pkix-crl;"});
    const Certificate root = Certificate::Root();
    const auto ca = data.Write("root.crt", root.Pem());
    const auto point = [](const std::string& options) { return Extensions{{"issuingDistributionPoint", options}}; };
    const Extensions unknownCritical = {{"1.3.6.1.4.1.99999.1", "critical,DER:05:00"}};
    // The command tells a list that cannot decide from a revocation only by its traces.
    const std::string revoked = GetParam() == "engine" ? "result=0xa0010015" : "result=0xa0010002";
    const struct {
        const char* name;
        bool ofAnAuthority;  ///< The list is the root's, and revokes the server's issuer.
        Extensions extensions;
        Extensions entryExtensions;
        const char* finding;
    } cases[] = {
        {"complete", false, {}, {}, "CRL status: Revoked"},
        {"of-an-authority", true, point("critical,onlyCA:TRUE"), {}, "CRL status: Revoked"},
        {"delta", false, {{"2.5.29.27", "critical,DER:02:01:01"}}, {}, "cannot decide: a delta CRL"},
        {"elsewhere",
         false,
         point("critical,fullname:URI:" + lists.Url("/other")),
         {},
         "cannot decide: another distribution point"},
        {"authorities", false, point("critical,onlyCA:TRUE"), {}, "cannot decide: not for this kind"},
        {"users", true, point("critical,onlyuser:TRUE"), {}, "cannot decide: not for this kind"},
        {"some-reasons", false, point("critical,onlysomereasons:keyCompromise"), {}, "cannot decide: only some"},
        {"indirect", false, point("critical,indirectCRL:TRUE"), {}, "cannot decide: an indirect CRL"},
        {"unknown", false, unknownCritical, {}, "cannot decide: an unknown critical extension"},
        {"unknown-entry", false, {}, unknownCritical, "cannot decide: an unknown critical entry extension"},
    };
    for (const auto& [name, ofAnAuthority, extensions, entryExtensions, finding] : cases) {
        // The case name is also the path of its list, so "delta" is fetched from /delta and no
        // case can be answered by a list cached for another.
        const CertificateSpec published = CheckedAt({}, {lists.Url("/" + std::string(name))});
        const Certificate middle = root.IssueCa(published);
        const Certificate server = ofAnAuthority ? middle.Issue() : root.Issue(published);
        lists.Publish(name, root.MakeCrl({.revoked = {ofAnAuthority ? middle : server},
                                          .extensions = extensions,
                                          .entryExtensions = entryExtensions}));
        // The findings appear only in the traces, hence the raised level.
        const std::string errors = Run(ca, OpenSslServer(server).Url(), "500");
        EXPECT_THAT(errors, HasSubstr(finding)) << name;
        // The finding picks the code: "CRL status: Revoked" expects the stack's revoked code,
        // while "cannot decide: a delta CRL" expects 0xa0010002 on both.
        EXPECT_THAT(errors, HasSubstr(std::string_view(finding).starts_with("CRL") ? revoked : "result=0xa0010002"))
            << name;
    }
}

TEST_P(Fetch, AStaleStapleFromNginxHidesNoRevocation) {
    using namespace std::chrono_literals;
    const Certificate root = Certificate::Root();
    const auto ca = data.Write("root.crt", root.Pem());
    const std::string revoked = GetParam() == "engine" ? "result=0xa0010015" : "result=0xa0010002";
    const auto stapling = [&](const Certificate& server, const OcspSpec& staple) {
        const std::string file = data.Write("staple", server.MakeOcspResponse(staple));
        return Nginx(
            {.tls = server.WriteFiles(data), .directives = "ssl_stapling on; ssl_stapling_file " + file + ";"});
    };

    const std::uint16_t port = FreePort();
    const Certificate server = root.Issue(CheckedAt({OcspResponder::Url(port)}));
    {
        // The first run puts the revoked answer in the cache. The responder ends with this block,
        // so the next run has just that answer and the staple to go by.
        const OcspResponder responder(port, root, {.revoked = {server}});
        EXPECT_THAT(Run(ca, Nginx({.tls = server.WriteFiles(data)}).Url()), HasSubstr(revoked));
    }
    // The staple says good and is within its period, from 72 hours ago to 96 hours ahead, but it
    // is older than the cached answer, which must win.
    EXPECT_THAT(Run(ca, stapling(server, {.thisUpdate = -72h, .nextUpdate = 96h}).Url()), HasSubstr(revoked));

    // Without a nextUpdate, an answer made three years ago is no answer; one of an hour ago is.
    const Certificate unchecked = root.Issue();
    EXPECT_THAT(Run(ca, stapling(unchecked, {.thisUpdate = -3 * 365 * 24h, .nextUpdate = {}}).Url()),
                HasSubstr("result=0xa001001d"));
    EXPECT_THAT(Run(ca, stapling(unchecked, {.thisUpdate = -1h, .nextUpdate = {}}).Url()),
                HasSubstr("result=0x00000000"));
}

// An authority that accepts and never answers, or that sends a byte at a time, holds the request no longer than its
// own time-out, whatever the download's limit.
TEST_P(Fetch, AStallingOrDrippingAuthorityEndsTheRequestAtItsTimeOut) {
    const HttpServer stalling([](HttpConnection& connection) {
        connection.ReadRequest();
        connection.WaitForClose();
    });
    // A megabyte sent one byte at a time keeps data arriving, so a limit on idle time alone would
    // never end this download.
    const HttpServer dripping([](HttpConnection& connection) {
        connection.ReadRequest();
        connection.SendInPieces(Reply(200, std::string(1 << 20, '\0'), "Content-Type: application/pkix-crl\r\n"), 1);
    });
    const Certificate root = Certificate::Root();
    const auto ca = data.Write("root.crt", root.Pem());
    const struct {
        const char* name;
        CertificateSpec spec;
    } cases[] = {
        {"a stalling responder", CheckedAt({stalling.Url()})},
        {"a stalling distribution point", CheckedAt({}, {stalling.Url("/list.crl")})},
        {"a dripping distribution point", CheckedAt({}, {dripping.Url("/list.crl")})},
    };
    for (const auto& [name, spec] : cases) {
        // Each case has a data directory of its own, so nothing kept from an earlier one can spare
        // the command the slow authority.
        const OpenSslServer server(root.Issue(spec));
        const auto start = std::chrono::steady_clock::now();
        const std::string errors = RunCli({"fetch", "--stack", GetParam(), "--revocation", "--data-dir", data / name,
                                           "--cacert", ca, "--timeout", "1000", server.Url()})
                                       .errors;
        EXPECT_THAT(errors, HasSubstr("result=0x80000221")) << name;
        // Far from the usual second: the downloads' own limit is 30 s.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15)) << name;
    }
}

// The parameter becomes the end of the test's name, as in Fetch.ByCrl/engine, so it may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(, Fetch, testing::Values("engine", "curl"), [](const auto& info) { return info.param; });

}  // namespace
}  // namespace wirehub::test
