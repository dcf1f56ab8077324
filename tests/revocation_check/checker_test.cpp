/*
 * Runs revocation checks from end to end: the checker class that the test parameter names asks a
 * local HTTP server for OCSP answers and CRLs made for freshly issued certificates. Answer sets
 * the reply for a path, Start begins an asynchronous check, and Check waits for it and returns its
 * ending. Answers are kept in files, and URLs already asked are throttled, so tests force a new
 * request with a new certificate, a new path or a later time of check. Where the two classes
 * differ, IsEngine selects the expected ending.
 */
#include <gmock/gmock.h>
#include <openssl/sha.h>
#include <sys/resource.h>
#include <vek/key_value_storage.h>
#include <wirehub/http_client_factory.h>
#include <wirehub/http_feature_flags.h>
#include <wirehub/http_result.h>
#include <wirehub/revocation.h>
#include <wirehub/revocation_cache.h>
#include <wirehub/ssl_session_cache.h>

#include <fstream>

#include "support/expect.h"
#include "support/http_server.h"
#include "support/nginx.h"
#include "support/ocsp_responder.h"
#include "support/test_host.h"
#include "vek/datetime/date_time.h"

namespace wirehub::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Checker = vek::objptr_t<ICertificatesRevocationChecker2>;
using Operation = vek::objptr_t<vek::IRequestController>;

// An ending is a status or a failure, as one number.
constexpr vek::result_t kGood = 0;
// This value, kGood and kUnknown must match the numbers of CertRevokeStatus, because Endings casts
// a status to a result.
constexpr vek::result_t kRevoked = 1;
constexpr vek::result_t kUnknown = 2;
// What the tests expect when an answer, a list or a certificate cannot be parsed.
constexpr vek::result_t kGarbled = vek::kExceptionHasNoResultCode;

// Both callbacks end up in one list, so a test can demand that a check ended exactly once,
// whichever way it ended.
struct Endings final : vek::Implements<ICertificatesRevocationCheckerCallback> {
    vek::result_t CertificateChecked(CertRevokeStatus status) override {
        return CheckFailed(static_cast<vek::result_t>(status));
    }

    vek::result_t CheckFailed(vek::result_t result) override {
        all.push_back(result);
        // Drops the checker from inside its own callback, perhaps as the last reference to it. The
        // ending is recorded first, so it is there whatever the release sets off. Tests that leave
        // toRelease empty are not affected.
        toRelease.reset();
        return vek::kOk;
    }

    std::vector<vek::result_t> all;
    Checker toRelease;
};

std::string OcspReply(std::string_view der, const std::string& headers = {}) {
    return Reply(200, der, "Content-Type: application/ocsp-response\r\n" + headers);
}

// The odd capitals and the parameter are there on purpose: each test that uses this reply also
// requires that the content type is matched without regard to either.
std::string CrlReply(std::string_view der, const std::string& headers = {}) {
    return Reply(200, der, "Content-Type: Application/PKIX-CRL; x=y\r\n" + headers);
}

/// Either facade of the loaded module, with a server that gives the replies that it is told.
class Facade : public testing::TestWithParam<vek::clsid_t> {
protected:
    // Tests fill this by position, as in {"garbage", 0}, so the order of the members matters.
    // later is added to the current time to give the moment of the check, which lets a test move
    // through an answer's life without waiting.
    struct Asked {
        std::string staple;
        CheckPolicy policy = kCheckAll;
        std::chrono::seconds later{};
    };

    Facade() {
        host.Locator()->Register<ISslSessionCache>(host.Create<ISslSessionCache>(kSslSessionCacheClassId));
        Restart();
    }

    bool IsEngine() const { return GetParam() == kAsyncCertRevokeFacadeClassId; }

    /// Forgets all but the files.
    void Restart() {
        // The cache has to be registered before the checker is created: the class behind
        // kCertRevokeFacadeClassId cannot be created without one, and a checker made first would
        // meet the cache of before the restart.
        host.Locator()->Register<ICertRevokeCache>(host.Create<ICertRevokeCache>(kCertRevokeCacheClassId));
        checker = host.Create<ICertificatesRevocationChecker2>(GetParam());
    }

    /// A target without a reply stays silent.
    void Answer(const std::string& target, std::string reply) {
        // The server's handler reads the table under the same lock, so a reply can be changed
        // while the server runs.
        const std::lock_guard lock(m_mutex);
        m_replies[target] = std::move(reply);
    }

    /// A server's certificate that names these targets of `pki`.
    Certificate Issue(std::vector<std::string> ocsp, std::vector<std::string> crl = {}) const {
        for (auto* targets : {&ocsp, &crl})
            for (std::string& target : *targets)
                target = target.starts_with('/') ? pki.Url(target) : target;
        return authority.Issue(CheckedAt(ocsp, crl));
    }

    // The checker is passed as by because a test may have moved the fixture's own reference
    // elsewhere. The caller keeps endings alive; the result may be dropped, which does not end the
    // check.
    Operation Start(const Certificate& certificate, Endings* endings, const Asked& asked,
                    ICertificatesRevocationChecker2* by) {
        // Inserting at the front reverses the order that Chain gives.
        std::vector<std::string> ders;
        for (const Certificate& link : certificate.Chain())
            ders.insert(ders.begin(), link.Der());
        // The views are taken in a second pass, since inserting into ders moves its strings.
        // Strings and views last until Start returns, while the check goes on after that.
        std::vector<vek::bytes_view_t> chain;
        for (const std::string& der : ders)
            chain.push_back(vek::AsBytes(der));
        Operation operation;
        EXPECT_OK(by->CheckCertificatesRevocation(
            nullptr, "https://server.test/page", chain, vek::AsBytes(asked.staple), asked.policy,
            vek::datetime::GetSystemTimeAsFileTime() + asked.later, endings, operation.put()));
        return operation;
    }

    vek::result_t Check(const Certificate& certificate) { return Check(certificate, Asked()); }

    vek::result_t Check(const Certificate& certificate, const Asked& asked) {
        const auto endings = vek::MakeObject<Endings>();
        // The operation is a temporary that lives until the wait is over. If no ending came in
        // time, at(0) below throws instead of reading an empty vector.
        EXPECT_OK(Start(certificate, endings.get(), asked, checker.get())->TimedWait(kPatienceMs));
        EXPECT_EQ(endings->all.size(), 1u);
        return endings->all.at(0);
    }

    // Counts requests whatever their reply, so a 304, a 500 or a redirect is one as well.
    std::size_t Downloads() const { return pki.Requests().size(); }
    // is_empty throws for a folder that does not exist, so existence is tested first.
    bool HasTemporaryFiles() const { return exists(data / "crls/tmp") && !is_empty(data / "crls/tmp"); }

private:
    // The mutex and the replies are declared before pki, whose handler uses them. Members are
    // destroyed in reverse order, so they are still there when the server goes.
    std::mutex m_mutex;
    std::map<std::string, std::string> m_replies;

protected:
    const Certificate root = Certificate::Root();
    const Certificate authority = root.IssueCa();
    HttpServer pki{[this](const SeenRequest& request) {
        const std::lock_guard lock(m_mutex);
        // operator[] gives an empty string for a target that has no reply.
        return m_replies[request.target];
    }};
    // The order of these three matters too: the host needs the folder's path, and the checker is
    // let go before the host, and the host before the folder.
    TempDir data;
    TestHost host{{.dataDir = data.Path(), .traceLevel = vek::TraceLevel::kVerbose}};
    Checker checker;
};

// Dates may be off by a little: 240 seconds early or late still passes and 360 does not. A
// delegate must hold the OCSPSigning usage, be in date and come from the authority that issued the
// server's certificate; the root above that authority does not count as its issuer.
TEST_P(Facade, JudgesOcspAnswersAndStaples) {
    const CertificateSpec forOcsp{.commonName = "responder", .extensions = {{"extendedKeyUsage", "OCSPSigning"}}};
    const CertificateSpec noUsage{.commonName = "responder", .extensions = {{"extendedKeyUsage", ""}}};
    const CertificateSpec forTls{.commonName = "responder", .extensions = {{"extendedKeyUsage", "serverAuth"}}};
    const CertificateSpec expired{
        .commonName = "responder", .notBefore = -48h, .notAfter = -1h, .extensions = forOcsp.extensions};
    const struct {
        const char* name;
        OcspSpec spec;
        vek::result_t ending;
        // Members are initialized in order, so a row that leaves this out takes the ending given
        // just before it.
        vek::result_t stapled = ending;
    } cases[] = {
        {"good", {}, kGood},
        {"revoked", {.status = OcspStatus::kRevoked}, kRevoked},
        {"unknown", {.status = OcspStatus::kUnknown}, kUnknown, IsEngine() ? kGood : kUnknown},
        {"endless", {.nextUpdate = {}}, kGood},
        {"endless, of yesterday", {.thisUpdate = -23h, .nextUpdate = {}}, kGood},
        {"endless, of three years ago",
         {.thisUpdate = -3 * 365 * 24h, .nextUpdate = {}},
         kOcspResponseHasExpired,
         kOcspStapplingResponseHasExpired},
        {"barely-early", {.thisUpdate = 240s}, kGood},
        {"barely-expired", {.nextUpdate = -240s}, kGood},
        {"early", {.thisUpdate = 360s}, kOcspResponseIsNotYetValid, kOcspStapplingResponseIsNotYetValid},
        {"expired", {.nextUpdate = -360s}, kOcspResponseHasExpired, kOcspStapplingResponseHasExpired},
        {"delegated", {.signer = authority.Issue(forOcsp)}, kGood},
        {"no-usage", {.signer = authority.Issue(noUsage)}, kUntrustedOscpSignature},
        {"expired-delegate", {.signer = authority.Issue(expired)}, kUntrustedOscpSignature},
        {"other-usage", {.signer = authority.Issue(forTls)}, kUntrustedOscpSignature},
        {"by-the-root", {.signer = root}, kUntrustedOscpSignature},
        {"delegate-of-the-root", {.signer = root.Issue(forOcsp)}, kUntrustedOscpSignature},
    };
    for (const auto& [name, spec, ending, stapled] : cases) {
        SCOPED_TRACE(name);
        // A new certificate for each row, so that neither a kept answer nor the throttle of an
        // earlier row decides this one.
        const Certificate server = Issue({"/ocsp"});
        Answer("/ocsp", OcspReply(server.MakeOcspResponse(spec)));
        EXPECT_RESULT(Check(server), ending);
        ASSERT_TRUE(Downloads() != 0 && server.IsAskedAboutBy(pki.Requests().back().body));

        // This certificate names no URL, so the staple alone has to decide. The classes differ on
        // a staple of unknown status: the engine reports good.
        const Certificate stapling = authority.Issue();
        EXPECT_RESULT(Check(stapling, {stapling.MakeOcspResponse(spec)}), stapled);
    }
    EXPECT_EQ(pki.Requests().back().Header("Content-Type"), "application/ocsp-request");
}

// A staple and a responder's answer feed one memory, and the later thisUpdate wins, whichever of
// them arrives first and however it came.
TEST_P(Facade, AnOlderAnswerNeverUndoesANewerOne) {
    const OcspSpec revokedLately{.status = OcspStatus::kRevoked, .thisUpdate = -1h};
    // Valid for 168 hours, of which 72 have passed. The answer is thus less than half used up, and
    // its age alone is no reason to ask for another.
    const OcspSpec revokedLongAgo{.status = OcspStatus::kRevoked, .thisUpdate = -72h, .nextUpdate = 96h};
    const OcspSpec goodLately{.thisUpdate = -1h};
    const OcspSpec goodLongAgo{.thisUpdate = -72h, .nextUpdate = 96h};
    const struct {
        const char* name;
        OcspSpec first;
        bool firstStapled;
        OcspSpec second;
        vek::result_t ending;
    } cases[] = {
        {"revoked by the responder, then an old good staple", revokedLately, false, goodLongAgo, kRevoked},
        {"a revoked staple, then an old good one", revokedLately, true, goodLongAgo, kRevoked},
        {"an old good staple, then a revoked one", goodLongAgo, true, revokedLately, kRevoked},
        {"an old revocation, then a later good staple", revokedLongAgo, true, goodLately, kGood},
    };
    for (const auto& [name, first, firstStapled, second, ending] : cases) {
        SCOPED_TRACE(name);
        const std::string target = "/ocsp" + std::to_string(&first - &cases[0].first);
        const Certificate server = Issue({target});
        Answer(target, OcspReply(server.MakeOcspResponse(first)));
        EXPECT_RESULT(Check(server, {firstStapled ? server.MakeOcspResponse(first) : ""}),
                      first.status == OcspStatus::kRevoked ? kRevoked : kGood);
        EXPECT_RESULT(Check(server, {server.MakeOcspResponse(second)}), ending);
        // No staple this time, so the ending shows what was remembered.
        EXPECT_RESULT(Check(server), ending);
    }
}

// The list with the later thisUpdate must win, also when the older one is downloaded after it and
// is still in date.
TEST_P(Facade, AnOlderCrlNeverUndoesANewerOne) {
    const struct {
        const char* name;
        bool firstRevokes;
        std::chrono::seconds firstIssued;
        bool secondRevokes;
        std::chrono::seconds secondIssued;
        vek::result_t ending;
    } cases[] = {
        {"revoked lately, then an old list", true, -1h, false, -72h, kRevoked},
        {"revoked long ago, then a later list", true, -72h, false, -1h, kGood},
        {"good lately, then an old list that revokes", false, -1h, true, -72h, kGood},
        {"good long ago, then a later list that revokes", false, -72h, true, -1h, kRevoked},
    };
    for (const auto& [name, firstRevokes, firstIssued, secondRevokes, secondIssued, ending] : cases) {
        SCOPED_TRACE(name);
        const std::string target = "/crl" + std::to_string(&firstRevokes - &cases[0].firstRevokes);
        const Certificate server = Issue({}, {target});
        const auto list = [&, &server = server](bool revokes, std::chrono::seconds issued) {
            return CrlReply(authority.MakeCrl(
                {.revoked = revokes ? std::vector{server} : std::vector<Certificate>{}, .thisUpdate = issued}));
        };
        Answer(target, list(firstRevokes, firstIssued));
        EXPECT_RESULT(Check(server), firstRevokes ? kRevoked : kGood);
        // Past the half of the first list's life the point is asked again, and answers with the second, still current.
        Answer(target, list(secondRevokes, secondIssued));
        const std::size_t before = Downloads();
        EXPECT_RESULT(Check(server, {.later = 13h}), ending);
        EXPECT_EQ(Downloads(), before + 1);
        // A minute after the request the URL is still throttled, so this ending shows which of the
        // two lists was kept.
        EXPECT_RESULT(Check(server, {.later = 13h + 1min}), ending);
    }
}

// The impostor shares the issuer's name but not its key. Matching signers by name alone would
// accept both its own signature and that of a delegate which it issued.
TEST_P(Facade, RefusesSignersWhoOnlyBorrowTheIssuersName) {
    const Certificate real = root.IssueCa({.commonName = "same"});
    const Certificate impostor = Certificate::Root({.commonName = "same"});
    const Certificate server = real.Issue();
    for (const Certificate& signer : {impostor, impostor.Issue({.extensions = {{"extendedKeyUsage", "OCSPSigning"}}})})
        EXPECT_RESULT(Check(server, {server.MakeOcspResponse({.signer = signer})}), kUntrustedOscpSignature);
}

// The dates of lists get less slack than those of OCSP answers: 120 seconds early or 2 seconds
// late is refused here, where an answer passes at 240. Bytes after the list, such as a line feed,
// do not spoil it.
TEST_P(Facade, JudgesCrls) {
    const struct {
        std::string target;
        std::function<std::string(const Certificate& server)> make;
        vek::result_t ending;
    } cases[] = {
        {"/good", [&](auto&) { return authority.MakeCrl({.revoked = {authority.Issue()}}); }, kGood},
        {"/revoked", [&](auto& server) { return authority.MakeCrl({.revoked = {server}}); }, kRevoked},
        {"/followed", [&](auto& server) { return authority.MakeCrl({.revoked = {server}}) + "\n"; }, kRevoked},
        {"/endless", [&](auto&) { return authority.MakeCrl({.nextUpdate = {}}); }, kGood},
        {"/early", [&](auto&) { return authority.MakeCrl({.thisUpdate = 120s}); }, kCrlIsNotYetValid},
        {"/expired", [&](auto&) { return authority.MakeCrl({.nextUpdate = -2s}); }, kCrlHasExpired},
        {"/forged", [&](auto& server) { return authority.MakeCrl({.signer = server}); }, kUntrustedCrlSignature},
        {"/by-the-server", [&](auto& server) { return server.MakeCrl({}); }, kUntrustedCrlSignature},
        {"/by-the-root", [&](auto&) { return root.MakeCrl({}); }, kUntrustedCrlSignature},
        {"/cut", [&](auto&) { return authority.MakeCrl({}).substr(0, 100); }, kGarbled},
    };
    for (const auto& [target, make, ending] : cases) {
        // Each row has a path of its own, because lists are kept and throttled by URL and the
        // previous row's would answer otherwise.
        const Certificate server = Issue({}, {target});
        Answer(target, CrlReply(make(server)));
        EXPECT_RESULT(Check(server), ending) << target;
        // A list that is refused, or cannot be parsed, must not leave its download behind.
        EXPECT_FALSE(HasTemporaryFiles()) << target;
    }
}

// The row /eddsa-long is refused although its signer is the right one; the short list with the
// same key type is accepted.
TEST_P(Facade, JudgesCrlsSignedByRsaPssAndEdDsa) {
    const Certificate byRsa = root.IssueCa({.key = KeyType::kRsa2048});
    const Certificate byEdDsa = root.IssueCa({.key = KeyType::kEd25519});
    // The false signers have the same key type as the real ones, so those rows fail on the
    // signature itself. The last row covers a key of another type.
    const Certificate otherRsa = root.IssueCa({.key = KeyType::kRsa2048});
    const Certificate otherEdDsa = root.IssueCa({.key = KeyType::kEd25519});
    // Over 4 MiB: a list is checked a piece at a time before it is expanded, which EdDSA, signing the whole, cannot be.
    constexpr std::size_t kLong = 200'000;
    const struct {
        std::string target;
        const Certificate& authority;
        CrlSpec spec;
        vek::result_t ending;
    } cases[] = {
        {"/pss", byRsa, {.pss = true}, kRevoked},
        {"/pss-long", byRsa, {.pss = true, .unnamedEntries = kLong}, kRevoked},
        {"/pss-forged", byRsa, {.signer = otherRsa, .pss = true}, kUntrustedCrlSignature},
        {"/pss-forged-long", byRsa, {.signer = otherRsa, .pss = true, .unnamedEntries = kLong}, kUntrustedCrlSignature},
        {"/eddsa", byEdDsa, {}, kRevoked},
        {"/eddsa-forged", byEdDsa, {.signer = otherEdDsa}, kUntrustedCrlSignature},
        {"/eddsa-long", byEdDsa, {.unnamedEntries = kLong}, kUntrustedCrlSignature},
        {"/eddsa-of-an-rsa-authority", byRsa, {.signer = otherEdDsa}, kUntrustedCrlSignature},
    };
    for (const auto& [target, signer, spec, ending] : cases) {
        SCOPED_TRACE(target);
        const Certificate server = signer.Issue(CheckedAt({}, {pki.Url(target)}));
        // spec is const, and the certificate to revoke has only just been issued, so the entry is
        // added to a copy.
        CrlSpec listing = spec;
        listing.revoked = {server};
        Answer(target, CrlReply(signer.MakeCrl(listing)));
        EXPECT_RESULT(Check(server), ending);
    }
}

// The list revokes the certificate in each row, so kRevoked means that it was allowed to decide.
// An unknown extension is ignored unless it is marked critical, in the list or in an entry. Lists
// limited to users, to authorities or to another point decide only for certificates that they
// cover; delta, indirect and partial-reason lists do not decide.
TEST_P(Facade, OnlyACompleteCrlForTheCertificateAndItsPointDecides) {
    using Extensions = std::map<std::string, std::string>;
    const auto point = [&](const std::string& options) { return Extensions{{"issuingDistributionPoint", options}}; };
    const Extensions unknown = {{"1.3.6.1.4.1.99999.1", "DER:05:00"}};
    const Extensions unknownCritical = {{"1.3.6.1.4.1.99999.1", "critical,DER:05:00"}};
    const struct {
        std::string target;
        bool ofAnAuthority;
        Extensions extensions;
        Extensions entryExtensions;
        vek::result_t ending;
    } cases[] = {
        {"/complete", false, {}, {}, kRevoked},
        {"/delta", false, {{"2.5.29.27", "critical,DER:02:01:01"}}, {}, kUntrustedCrlSignature},
        {"/here", false, point("critical,fullname:URI:" + pki.Url("/here")), {}, kRevoked},
        {"/elsewhere", false, point("critical,fullname:URI:" + pki.Url("/other")), {}, kUntrustedCrlSignature},
        {"/users", false, point("critical,onlyuser:TRUE"), {}, kRevoked},
        {"/users-of-an-authority", true, point("critical,onlyuser:TRUE"), {}, kUntrustedCrlSignature},
        {"/authorities", true, point("critical,onlyCA:TRUE"), {}, kRevoked},
        {"/authorities-of-a-server", false, point("critical,onlyCA:TRUE"), {}, kUntrustedCrlSignature},
        {"/some-reasons", false, point("critical,onlysomereasons:keyCompromise"), {}, kUntrustedCrlSignature},
        {"/indirect", false, point("critical,indirectCRL:TRUE"), {}, kUntrustedCrlSignature},
        {"/unknown", false, unknown, unknown, kRevoked},
        {"/unknown-critical", false, unknownCritical, {}, kUntrustedCrlSignature},
        {"/unknown-critical-entry", false, {}, unknownCritical, kUntrustedCrlSignature},
    };
    for (const auto& [target, ofAnAuthority, extensions, entryExtensions, ending] : cases) {
        SCOPED_TRACE(target);
        // In the rows about an authority, the middle certificate names the list and is revoked by
        // it, and the server below it names no URL. In the other rows the middle one is not part
        // of the chain.
        const Certificate middle = root.IssueCa(CheckedAt({}, {pki.Url(target)}));
        const Certificate server = ofAnAuthority ? middle.Issue() : Issue({}, {target});
        const Certificate& listed = ofAnAuthority ? middle : server;
        const CrlSpec spec{.revoked = {listed}, .extensions = extensions, .entryExtensions = entryExtensions};
        // The issuer of the listed certificate has to sign: the root for middle, and authority for
        // server.
        Answer(target, CrlReply(listed.Issuer().MakeCrl(spec)));
        EXPECT_RESULT(Check(server), ending);
        EXPECT_FALSE(HasTemporaryFiles());

        // A list that cannot decide is not kept: with the URL throttled, nothing is left to answer from.
        const std::size_t before = Downloads();
        EXPECT_RESULT(Check(server), ending == kRevoked ? kRevoked : kCertificateRevocationRequestLimitExceeded);
        // Neither ending may cost a request: a usable list was kept, and an unusable one leaves
        // its URL throttled.
        EXPECT_EQ(Downloads(), before);
    }
}

// The fourth row is a sound answer about another certificate, hence kNotFound. The last body is
// one byte over 1 MiB.
TEST_P(Facade, RefusesWhatIsNoAnswer) {
    const std::pair<std::string, vek::result_t> cases[] = {
        {OcspReply("garbage"), kGarbled},
        {OcspReply(""), kGarbled},
        {OcspReply("\x30\x03\x0a\x01\x03"), kGarbled},  // tryLater
        {OcspReply(authority.Issue().MakeOcspResponse({})), vek::kNotFound},
        {Reply(200, "<p>", "Content-Type: text/html\r\n"), vek::kInvalidResult},
        {Reply(500), vek::kInvalidResult},
        {Reply(304), IsEngine() ? vek::kInvalidResult : vek::kInvalidState},
        {OcspReply(std::string((1 << 20) + 1, '0')), IsEngine() ? vek::kInvalidSize : vek::kUnexpected},
    };
    // The path stays the same while the certificate changes; answers are throttled by URL and
    // certificate together, so each row is asked.
    for (const auto& [reply, ending] : cases) {
        Answer("/ocsp", reply);
        EXPECT_RESULT(Check(Issue({"/ocsp"})), ending) << reply.substr(0, 100);
    }
}

TEST_P(Facade, GoesOnToTheNextUrl) {
    Answer("/broken", Reply(500));
    // The URLs fail in turn, first with an HTTP error and then with a connection to a port that
    // FreePort returned, before the third gives the answer.
    const Certificate byOcsp = Issue({"/broken", OcspResponder::Url(FreePort()), "/ocsp"});
    Answer("/ocsp", OcspReply(byOcsp.MakeOcspResponse({.status = OcspStatus::kRevoked})));
    EXPECT_RESULT(Check(byOcsp), kRevoked);

    // The ldap URL must be passed over, and /moved leads to /crl by a redirect.
    const Certificate byCrl = Issue({}, {"ldap://directory.test/crl", "/broken", "/moved"});
    const Certificate afterFailure = Issue({"/broken"}, {"/crl"});
    const Certificate afterUnknown = Issue({"/ocsp"}, {"/crl"});
    Answer("/moved", Reply(302, "moved", "Location: /crl\r\n"));
    Answer("/crl", CrlReply(authority.MakeCrl({.revoked = {byCrl, afterFailure, afterUnknown}})));
    // Replaces the reply about byOcsp, which has been checked by now and no longer needs it.
    Answer("/ocsp", OcspReply(afterUnknown.MakeOcspResponse({.status = OcspStatus::kUnknown})));
    EXPECT_RESULT(Check(byCrl), kRevoked);

    // The facades turn to the CRL for opposite reasons.
    EXPECT_RESULT(Check(afterFailure), IsEngine() ? vek::kInvalidResult : kRevoked);
    // After an unknown status the engine goes on to the CRL and the other class stops. After a
    // failed OCSP request, as above, it is the other way round.
    EXPECT_RESULT(Check(afterUnknown), IsEngine() ? kRevoked : kUnknown);
}

// The first four checks must not touch the network, which the count of downloads confirms before
// the last one fetches the list.
TEST_P(Facade, KeepsToItsPolicy) {
    const Certificate server = Issue({"/ocsp"}, {"/crl"});
    Answer("/crl", CrlReply(authority.MakeCrl({.revoked = {server}})));
    // With a policy of 0 even a staple that cannot be parsed is passed over.
    EXPECT_RESULT(Check(server, {"garbage", 0}), kGood);
    // Only the staple may be used and there is none: the engine takes that as a failure, the other
    // class as good.
    EXPECT_RESULT(Check(server, {"", kCheckOcspStapling}), IsEngine() ? kCertificateUntrustedByOscpStappling : kGood);
    // A self-signed root is not asked about, although it names URLs. The next check shows that a
    // bad staple is still refused for a root.
    EXPECT_RESULT(Check(Certificate::Root(CheckedAt({pki.Url()}, {pki.Url()}))), kGood);
    EXPECT_RESULT(Check(root, {"garbage"}), kCertificateUntrustedByOscpStappling);
    EXPECT_EQ(Downloads(), 0u);
    EXPECT_RESULT(Check(server, {"garbage", kCheckCrl}), kRevoked);
}

// The authority is revoked and the server below it is not. One request means that the check ended
// at the authority, without asking /never about the server.
TEST_P(Facade, StopsAtARevokedAuthorityAndReportsIt) {
    const Certificate revoked = root.IssueCa(CheckedAt({pki.Url("/ocsp")}));
    Answer("/ocsp", OcspReply(revoked.MakeOcspResponse({.status = OcspStatus::kRevoked})));
    EXPECT_RESULT(Check(revoked.Issue(CheckedAt({pki.Url("/never")}))), kRevoked);
    EXPECT_EQ(Downloads(), 1u);

    const auto reports = host.CertificateErrors().Take();
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_EQ(reports[0].revocationErrors.size(), 1u);
    const HttpsRevocationError& error = reports[0].revocationErrors[0];
    // The classes report the same event differently: the engine gives a code of its own and the
    // whole URL, the other class a general code and just the address.
    EXPECT_RESULT(error.code, IsEngine() ? kServerCertificateIsRevoked : kCertificateUntrustedByOscp);
    EXPECT_EQ(error.host, "server.test");
    EXPECT_EQ(std::string_view(error.pki), IsEngine() ? pki.Url("/ocsp") : "127.0.0.1");
    EXPECT_EQ(error.pkiEndpoint.port, pki.Port());
    // Counted from 0, so 1 is the authority in the middle of the three certificates.
    EXPECT_EQ(error.certificateIndex, 1);
    EXPECT_EQ(error.certificates.certificates.size(), 3u);
}

// The root signs one list, limited to users, that both certificates name. It decides for leaf but
// not for middle, which is an authority. That refusal must not throw out the kept list, so leaf is
// answered again without a request.
TEST_P(Facade, AKeptCrlThatDoesNotCoverOneCertificateStillDecidesForOthers) {
    const Certificate middle = root.IssueCa(CheckedAt({}, {pki.Url("/users")}));
    const Certificate leaf = root.Issue(CheckedAt({}, {pki.Url("/users")}));
    Answer("/users", CrlReply(root.MakeCrl(
                         {.revoked = {leaf}, .extensions = {{"issuingDistributionPoint", "critical,onlyuser:TRUE"}}})));
    EXPECT_RESULT(Check(leaf), kRevoked);
    EXPECT_RESULT(Check(middle.Issue()), kUntrustedCrlSignature);
    const std::size_t before = Downloads();
    EXPECT_RESULT(Check(leaf), kRevoked);
    EXPECT_EQ(Downloads(), before);
}

// Answers and lists live for a day here, so 11 hours falls in the first half and 13 hours in the
// second. Both kinds go through the same steps.
TEST_P(Facade, RemembersAnswersAndRefreshesThemPastHalfLife) {
    const Certificate byOcsp = Issue({"/ocsp"});
    const Certificate byCrl = Issue({}, {"/crl"});
    Answer("/ocsp", OcspReply(byOcsp.MakeOcspResponse({.status = OcspStatus::kRevoked}), "ETag: \"1\"\r\n"));
    Answer("/crl", CrlReply(authority.MakeCrl({.revoked = {byCrl}}), "ETag: \"1\"\r\n"));

    for (const auto& [server, target] : {std::pair(byOcsp, "/ocsp"), std::pair(byCrl, "/crl")}) {
        SCOPED_TRACE(target);
        // Returns how many requests the check made, so each line below states the ending and the
        // cost at once.
        const auto downloadsAt = [&, server = server](std::chrono::seconds later, vek::result_t ending = kRevoked) {
            const std::size_t before = Downloads();
            EXPECT_RESULT(Check(server, {.later = later}), ending) << later.count();
            return Downloads() - before;
        };
        EXPECT_EQ(downloadsAt(0h), 1u);
        EXPECT_FALSE(pki.Requests().back().Header("If-None-Match"));
        // After the restart the answer can come only from the files, and at 11 hours it must do so
        // without a request.
        Restart();
        EXPECT_EQ(downloadsAt(11h), 0u);

        // The 304 renews the kept answer for 3600 seconds: asked at 13:00, it is left alone at
        // 13:50 and asked again at 14:10.
        Answer(target, Reply(304, {}, "Cache-Control: public, max-age=3600, must-revalidate\r\n"));
        EXPECT_EQ(downloadsAt(13h), 1u);
        EXPECT_EQ(pki.Requests().back().Header("If-None-Match"), "\"1\"");
        EXPECT_EQ(downloadsAt(13h + 50min), 0u);

        // A refresh that does not get through leaves the answer standing, until it expires.
        Answer(target, Reply(307, {}, "Location: " + OcspResponder::Url(FreePort()) + "\r\n"));
        EXPECT_EQ(downloadsAt(14h + 10min), 1u);
        Answer(target, Reply(500));
        // The day is over at 24 hours, so at 25 the kept answer no longer counts and the failed
        // request becomes the ending.
        EXPECT_EQ(downloadsAt(25h, vek::kInvalidResult), 1u);
        // Four minutes after that failure the throttle of 300 seconds still holds and no request
        // is made; after six it is open again.
        EXPECT_EQ(downloadsAt(25h + 4min, kCertificateRevocationRequestLimitExceeded), 0u);
        EXPECT_EQ(downloadsAt(25h + 6min, vek::kInvalidResult), 1u);
    }
}

/// A storage that takes nothing in, as on a full disk or in a folder that may not be written.
struct UnwritableStorage final : vek::Implements<vek::IKeyValueStorage> {
    vek::result_t GetValue(vek::bytes_view_t, vek::bytes_t&) override { return vek::kNotFound; }
    vek::result_t SetValue(vek::bytes_view_t, vek::bytes_view_t) override { return vek::kOutOfSpace; }
    vek::result_t DeleteValue(vek::bytes_view_t) override { return vek::kNotFound; }
};

TEST_P(Facade, ACacheThatCannotBeWrittenFailsNoCheck) {
    // Registered before Restart, so that the new cache is made with this storage in place.
    host.Locator()->Register<vek::IKeyValueStorage>(vek::MakeObject<UnwritableStorage>());
    Restart();
    const Certificate good = Issue({"/ocsp-good"});
    const Certificate revoked = Issue({"/ocsp-revoked"});
    const Certificate listed = Issue({}, {"/crl"});
    const Certificate listedRevoked = Issue({}, {"/crl"});
    Answer("/ocsp-good", OcspReply(good.MakeOcspResponse({})));
    Answer("/ocsp-revoked", OcspReply(revoked.MakeOcspResponse({.status = OcspStatus::kRevoked})));
    Answer("/crl", CrlReply(authority.MakeCrl({.revoked = {listedRevoked}})));
    // Asked again at once: an answer that was not kept does not close the way to the authority.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_RESULT(Check(good), kGood);
        EXPECT_RESULT(Check(revoked), kRevoked);
        EXPECT_RESULT(Check(listed, {.policy = kCheckCrl}), kGood);
        EXPECT_RESULT(Check(listedRevoked, {.policy = kCheckCrl}), kRevoked);
    }
    // The staple is the only source here, and must count although it cannot be stored.
    const Certificate stapling = authority.Issue();
    EXPECT_RESULT(Check(stapling, {stapling.MakeOcspResponse({})}), kGood);
}

/// The largest the process has been, in bytes.
std::uint64_t PeakMemory() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in KiB, and the shift by 10 makes it bytes. The figure is a peak and
    // does not fall, so the difference of two readings is the growth of the peak.
    return static_cast<std::uint64_t>(usage.ru_maxrss) << 10;
}

// Each row fills the cache, damages its files and restarts. The checks must then give the right
// endings by asking the server again, without reading huge files into memory, and one more restart
// must find a cache that works.
TEST_P(Facade, ADamagedCacheIsSetAsideAndNotObeyed) {
    const fs::path storage = data / "storage";
    // Rebuilds the path where the storage keeps a key: 0x and the SHA-256 digest of the key in
    // lower-case hex. If the storage names its files differently, the rows would damage the wrong
    // ones.
    const auto storedAt = [&](std::string_view key) {
        std::uint8_t digest[SHA256_DIGEST_LENGTH];
        SHA256(reinterpret_cast<const std::uint8_t*>(key.data()), key.size(), digest);
        std::string name = "0x";
        // Each byte gives two digits, the upper four bits first: 0xba becomes b and then a.
        for (const std::uint8_t byte : digest)
            name += {"0123456789abcdef"[byte >> 4], "0123456789abcdef"[byte & 15]};
        return storage / name;
    };
    const fs::path index = storedAt("indexOscp2");
    // Takes whatever is in the storage, apart from the two indexes, for a record. The paths are
    // collected before any is changed, so no folder is altered while it is being walked.
    const auto records = [&] {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(storage))
            if (entry.path() != index && entry.path() != storedAt("indexCrl2"))
                found.push_back(entry.path());
        return found;
    };
    const auto crls = [&] {
        std::vector<fs::path> found;
        // A list's name has 64 hex digits, which keeps out tmp.
        for (const auto& entry : fs::directory_iterator(data / "crls"))
            if (entry.path().filename().native().size() == 64)
                found.push_back(entry.path());
        return found;
    };
    // Makes a file of 1 GiB that holds one written byte and takes up next to no disk where sparse
    // files are supported. The stream is a temporary, closed before the file is resized.
    const auto sparse = [](const fs::path& path) {
        fs::remove_all(path);
        std::ofstream(path).put('x');
        fs::resize_file(path, std::uintmax_t{1} << 30);
    };
    const struct {
        const char* name;
        std::function<void()> damage;
    } cases[] = {
        {"empty index", [&] { std::ofstream(index, std::ios::trunc); }},
        {"truncated index", [&] { fs::resize_file(index, fs::file_size(index) / 2); }},
        {"garbage index", [&] { std::ofstream(index, std::ios::trunc) << "garbage"; }},
        {"huge index", [&] { sparse(index); }},
        {"folders for records",
         [&] {
             for (const fs::path& record : records()) {
                 fs::remove(record);
                 fs::create_directories(record / "inside");
             }
         }},
        {"huge records",
         [&] {
             for (const fs::path& record : records())
                 sparse(record);
         }},
        {"garbage records",
         [&] {
             for (const fs::path& record : records())
                 std::ofstream(record, std::ios::trunc) << "garbage";
         }},
        {"CRLs that claim a gigabyte",
         [&] {
             // The header announces 0x40000000 bytes, 1 GiB, and one byte follows. The explicit
             // length of 6 keeps the zero bytes, at which a plain literal would end.
             for (const fs::path& crl : crls())
                 std::ofstream(crl, std::ios::trunc) << std::string("\x30\x84\x40\x00\x00\x00", 6) << "x";
         }},
        {"huge CRLs",
         [&] {
             for (const fs::path& crl : crls())
                 sparse(crl);
         }},
        {"folders for CRLs",
         [&] {
             for (const fs::path& crl : crls()) {
                 fs::remove(crl);
                 fs::create_directories(crl / "inside");
             }
         }},
    };
    for (const auto& [name, damage] : cases) {
        SCOPED_TRACE(name);
        // The files of the previous row go before Restart, so that neither they nor what the old
        // cache object remembered reach this row.
        fs::remove_all(storage);
        fs::remove_all(data / "crls");
        Restart();
        const Certificate good = Issue({"/ocsp-good"}, {"/crl"});
        const Certificate revoked = Issue({"/ocsp-revoked"}, {"/crl"});
        Answer("/ocsp-good", OcspReply(good.MakeOcspResponse({})));
        Answer("/ocsp-revoked", OcspReply(revoked.MakeOcspResponse({.status = OcspStatus::kRevoked})));
        Answer("/crl", CrlReply(authority.MakeCrl({.revoked = {revoked}})));
        const Asked byCrl{.policy = kCheckCrl};
        // The first pass allows every method and the second only the CRL, so that both answers and
        // lists are in the cache before the damage.
        for (const Asked& asked : {Asked(), byCrl}) {
            EXPECT_RESULT(Check(good, asked), kGood);
            EXPECT_RESULT(Check(revoked, asked), kRevoked);
        }

        damage();
        // Read before Restart, so that memory spent on loading a damaged index counts too.
        const std::uint64_t before = PeakMemory();
        Restart();
        // Past the throttle, which would otherwise keep the authorities from being asked again.
        const Asked later{.later = 1h}, laterByCrl{.policy = kCheckCrl, .later = 1h};
        for (const Asked& asked : {later, laterByCrl}) {
            EXPECT_RESULT(Check(good, asked), kGood);
            EXPECT_RESULT(Check(revoked, asked), kRevoked);
        }
        // 100 MiB is far below the 1 GiB of the huge files, so reading one whole would show.
        EXPECT_LT(PeakMemory() - before, std::uint64_t{100} << 20);

        // By the second run the cache answers again.
        Restart();
        const std::size_t downloads = Downloads();
        for (const Asked& asked : {later, laterByCrl}) {
            EXPECT_RESULT(Check(good, asked), kGood);
            EXPECT_RESULT(Check(revoked, asked), kRevoked);
        }
        // The same endings without a request: the first run after the damage has stored its
        // answers in a form that can be read back.
        EXPECT_EQ(Downloads(), downloads);
    }
}

TEST_P(Facade, RefreshesACrlFromNginxByItsETag) {
    const Nginx nginx({.directives = "default_type application/pkix-crl;"});
    const Certificate server = Issue({}, {nginx.Url("/list.crl")});
    nginx.Publish("list.crl", authority.MakeCrl({.revoked = {server}}));
    // The list lives a day: past its half, it is asked for again, and only then.
    for (const std::chrono::seconds later : {0h, 11h, 13h, 14h})
        EXPECT_RESULT(Check(server, {.later = later}), kRevoked) << later.count();
    // nginx writes its log once a request is finished, so the client may have its answer before
    // the line is there.
    EXPECT_TRUE(nginx.WaitForRequest(" GET /list.crl HTTP/1.1 304 -\n"));
    // Four checks make two requests, at 0 and 13 hours, and the second gets 304 because the list
    // has not changed.
    EXPECT_THAT(nginx.AccessLog(), testing::MatchesRegex("[0-9]+ GET /list.crl HTTP/1.1 200 -\n"
                                                         "[0-9]+ GET /list.crl HTTP/1.1 304 -\n"));
}

// The root issued this certificate directly. Its URL must not be asked, since the staple is enough
// at each of the three times.
TEST_P(Facade, TakesAStapleFromTheRootAndStoresItOnce) {
    const Certificate server = root.Issue(CheckedAt({pki.Url("/never")}));
    const std::string staple = server.MakeOcspResponse({});
    const auto writeTimes = [this] {
        std::map<std::filesystem::path, std::filesystem::file_time_type> times;
        for (const auto& file : std::filesystem::recursive_directory_iterator(data.Path()))
            times[file] = file.last_write_time();
        return times;
    };
    EXPECT_RESULT(Check(server, {staple}), kGood);
    // Sets all times back an hour, so that a rewrite shows even where the file system keeps coarse
    // times. Folders are included, so files that come or go show as well.
    for (const auto& [file, time] : writeTimes())
        last_write_time(file, time - 1h);
    const auto before = writeTimes();
    EXPECT_RESULT(Check(server, {.staple = staple, .later = 1h}), kGood);
    EXPECT_TRUE(writeTimes() == before);

    // At 13 hours the answer is past its half, but the staple saves the request.
    EXPECT_RESULT(Check(server, {.staple = staple, .later = 13h}), kGood);
    EXPECT_EQ(Downloads(), 0u);
}

TEST_P(Facade, CancellingMidDownloadReportsOnceAndSparesTheThrottle) {
    // The authority's answer comes from the cache, just before the download that is cancelled.
    const Certificate checked = root.IssueCa(CheckedAt({pki.Url("/ocsp")}));
    Answer("/ocsp", OcspReply(checked.MakeOcspResponse({})));
    EXPECT_RESULT(Check(checked), kGood);
    const Certificate server = checked.Issue(CheckedAt({}, {pki.Url("/crl")}));
    // The reply is cut to its first 150 bytes, so the download cannot finish before it is
    // cancelled.
    Answer("/crl", CrlReply(checked.MakeCrl({})).substr(0, 150));

    const auto endings = vek::MakeObject<Endings>();
    const Operation operation = Start(server, endings.get(), {}, checker.get());
    // The first request was the earlier one to /ocsp, so the second is the one to /crl.
    ASSERT_TRUE(pki.WaitForRequests(2));
    // kFalse means that the check is still running; otherwise the cancellation would prove
    // nothing.
    EXPECT_RESULT(operation->TimedWait(0), vek::kFalse);
    EXPECT_OK(operation->Cancel());
    // A second Cancel must be accepted and must not lead to a second ending.
    EXPECT_OK(operation->Cancel());
    ASSERT_OK(operation->TimedWait(kPatienceMs));
    EXPECT_FALSE(HasTemporaryFiles());

    Answer("/crl", CrlReply(checked.MakeCrl({})));
    // Checked again at once: a cancelled download must not count as a request that the throttle
    // holds against the URL.
    EXPECT_RESULT(Check(server), kGood);
    EXPECT_THAT(endings->all, testing::ElementsAre(vek::kOperationCancelled));
}

TEST_P(Facade, LastReleaseEndsItsChecks) {
    const auto endings = vek::MakeObject<Endings>();
    // The returned operation is dropped straight away, and the check must go on without it.
    Start(Issue({"/silent"}), endings.get(), {}, checker.get());
    ASSERT_TRUE(pki.WaitForRequests(1));
    checker.reset();
    // Nothing waits in between, so the release itself must not return before the ending has been
    // delivered.
    EXPECT_THAT(endings->all, testing::ElementsAre(vek::kOperationCancelled));
}

// Once the fixture's reference is gone, the last one is in releasing. Cancelling the first check
// therefore destroys the checker on the way through its own callback. That has to cancel the
// second check and must not wait for the callback it is running in, which would show as a wait
// that times out.
TEST_P(Facade, MayBeReleasedInsideItsCallback) {
    const auto releasing = vek::MakeObject<Endings>();
    const auto other = vek::MakeObject<Endings>();
    releasing->toRelease = checker;
    Operation first = Start(Issue({"/silent"}), releasing.get(), {}, checker.get());
    Operation second = Start(Issue({"/silent"}), other.get(), {}, checker.get());
    ASSERT_TRUE(pki.WaitForRequests(2));
    checker.reset();

    first->Cancel();
    // exchange hands the operation to a temporary, so it is released as soon as its wait is over.
    ASSERT_OK(std::exchange(first, nullptr)->TimedWait(kPatienceMs));
    ASSERT_OK(std::exchange(second, nullptr)->TimedWait(kPatienceMs));
    EXPECT_THAT(other->all, testing::ElementsAre(vek::kOperationCancelled));
}

/// A facade released inside its callback once the host has no pools left to give, as when it shuts down.
struct ReleasedAsTheHostEnds final : Facade {
    void TestBody() override {
        const auto releasing = vek::MakeObject<Endings>();
        // Moves the fixture's only reference, so the callback drops the last one.
        releasing->toRelease = std::exchange(checker, nullptr);
        Operation operation = Start(Issue({"/silent"}), releasing.get(), {}, releasing->toRelease.get());
        ASSERT_TRUE(pki.WaitForRequests(1));
        // From here on the locator has no factory for thread pools, so the release cannot get one
        // from the host.
        host.Locator()->Register<vek::IThreadPoolFactory>(nullptr);
        operation->Cancel();
        ASSERT_OK(std::exchange(operation, nullptr)->TimedWait(kPatienceMs));
        EXPECT_THAT(releasing->all, testing::ElementsAre(vek::kOperationCancelled));
    }
};

using Unloading = testing::TestWithParam<vek::clsid_t>;

// Unloading is not derived from Facade, so no fixture of its own holds objects of the library
// while the test looks for it.
TEST_P(Unloading, WaitsForAFacadeReleasedWithoutAHostPool) {
    // The fixture is built by hand inside a running test. GoogleTest keeps the parameter once per
    // parameter type, so GetParam gives it the value of Unloading; the two must keep the same
    // type. At the end of this statement the whole fixture is gone, host and checker included.
    ReleasedAsTheHostEnds().TestBody();
    // The library leaves the process some time after the last release, so the memory map is
    // polled.
    EXPECT_TRUE(Eventually([] { return ReadFile("/proc/self/maps").find("libwirehub.so") == std::string::npos; }));
}

TEST_P(Facade, OlderInterfaceChecksByEveryMethodAndReportsNothing) {
    const auto older =
        vek::TryQueryInterface<certificate_revocation_checker::ICertificatesRevocationChecker>(checker.get());
    const Certificate server = root.Issue(CheckedAt({}, {pki.Url("/crl")}));
    Answer("/crl", CrlReply(root.MakeCrl({.revoked = {server}})));
    const auto check = [&](const std::string& leaf) {
        const std::string anchor = root.Der();
        // The views point into anchor and leaf, which both outlast the wait below.
        const vek::bytes_view_t chain[] = {vek::AsBytes(anchor), vek::AsBytes(leaf)};
        const auto endings = vek::MakeObject<Endings>();
        Operation operation;
        const vek::result_t started = older->CheckCertificatesRevocation(chain, endings.get(), operation.put());
        // A bad certificate may be refused at the start or reported as an ending, and the test
        // accepts either.
        return vek::Failed(started) || operation->TimedWait(kPatienceMs) != vek::kOk ? started : endings->all.at(0);
    };
    EXPECT_RESULT(check(server.Der()), kRevoked);
    EXPECT_RESULT(check("no certificate"), kGarbled);
    // Through the newer interface a revoked certificate is reported to the host; here there must
    // be no report.
    EXPECT_TRUE(host.CertificateErrors().Take().empty());
}

// The names go by position, so they hold only while the engine's class comes first in both lists
// of values.
constexpr auto kFacadeNames = [](const auto& info) { return info.index == 0 ? "Engine" : "Curl"; };
INSTANTIATE_TEST_SUITE_P(, Facade, testing::Values(kAsyncCertRevokeFacadeClassId, kCertRevokeFacadeClassId),
                         kFacadeNames);
INSTANTIATE_TEST_SUITE_P(, Unloading, testing::Values(kAsyncCertRevokeFacadeClassId, kCertRevokeFacadeClassId),
                         kFacadeNames);

// Creates no client at all, so it serves to see which class is chosen and not to run a check.
struct FactoryWithoutVersions final : vek::Implements<http_client::IHttpClientFactory> {
    vek::result_t CreateHttpClient(const http_client::HttpClientConfigBase&, http_client::IHttpClientAsync**) override {
        return vek::kNotImplemented;
    }
};

// A choice needs both a cache and a client factory. The flags stay set from line to line, so the
// order matters: each expectation builds on the flags before it, and the last factory is refused
// the engine although both are set by then.
TEST(FacadeSelector, FollowsTheHostsFactoryAndFlags) {
    using http_client::IHttpClientFactory;
    TempDir data;
    TestHost host({.dataDir = data.Path(), .traceLevel = vek::TraceLevel::kInfo});
    // Creates a checker, drops it at once and tells the class by its trace: if the count of lines
    // that name the engine's class has changed, the engine was chosen.
    const auto choosesEngine = [&](vek::objptr_t<IHttpClientFactory> factory) {
        host.Locator()->Register<IHttpClientFactory>(std::move(factory));
        const std::size_t before = host.Traces().Count("AsyncCertRevokeFacadeImpl 0x");
        host.Create<ICertificatesRevocationChecker2>(kCertRevokeFacadeSelectorClassId);
        return host.Traces().Count("AsyncCertRevokeFacadeImpl 0x") != before;
    };
    Checker selector;
    EXPECT_TRUE(vek::Failed(host.TryCreate(kCertRevokeFacadeClassId, selector))) << "without a cache";
    host.Locator()->Register<ICertRevokeCache>(host.Create<ICertRevokeCache>(kCertRevokeCacheClassId));
    EXPECT_TRUE(vek::Failed(host.TryCreate(kCertRevokeFacadeSelectorClassId, selector))) << "without a factory";

    EXPECT_FALSE(choosesEngine(host.Create<IHttpClientFactory>(kHttpClientFactoryPplClassId)));
    host.Flags().Set(features::kPplIsSupportedByProductFilter, "true");
    EXPECT_TRUE(choosesEngine(host.Create<IHttpClientFactory>(kHttpClientFactoryPplClassId)));
    EXPECT_FALSE(choosesEngine(vek::MakeObject<FactoryWithoutVersions>()));
    host.Flags().Set(features::kUsePplInProduction, "0.01");
    EXPECT_TRUE(choosesEngine(vek::MakeObject<FactoryWithoutVersions>()));
    EXPECT_FALSE(choosesEngine(host.Create<IHttpClientFactory>(kAdvancedHttpClientFactoryForUpdaterClassId)));
}

}  // namespace
}  // namespace wirehub::test
