/*
 * Tests the VLX certificate checker with a scripted service in place of the real one. The fixture
 * registers that service with the host's locator before a test body runs, so a checker made by
 * MakeChecker finds it there. One test hands bare chains straight to the checker; the other puts
 * the checker behind a TlsClient and a live server.
 */
#include <wirehub/http_feature_flags.h>

#include "support/scripted_trust_service.h"
#include "tls_client.h"

namespace wirehub::test {
namespace {

using namespace crypto::vlx;
using Numbers = std::vector<std::uint32_t>;

class TrustService : public TlsTest {
protected:
    TrustService() { host.Locator()->Register<IVlxService>(service); }

    std::shared_ptr<tls::VlxCertificatesChecker> MakeChecker() const {
        return std::make_shared<tls::VlxCertificatesChecker>(host.Locator(), host.Tracer(), "vlx",
                                                             ServerAuthenticationStrategy::kUseVlxTrustMode2);
    }

    const vek::objptr_t<ScriptedTrustService> service = vek::MakeObject<ScriptedTrustService>();
};

TEST_F(TrustService, CutsAndJudgesChains) {
    // Statuses go in with the chain, and flags and result are what the service answers. In the
    // second row the entry with flags 0x13 becomes the last one: the chain shrinks from 3 entries
    // to 2, and the status of entry 1 goes from 1 to 0.
    const struct {
        Numbers statuses;
        Numbers flags;
        std::size_t kept;  // 0 for a chain that is refused.
        vek::result_t result = vek::kOk;
    } cases[] = {
        {{0, 0, 8}, {3, 3, 3}, 3}, {{0, 1, 2}, {3, 0x13, 0}, 2, vek::kObjectIsUntrusted},
        {{2, 0, 8}, {3, 3, 3}, 0}, {{0, 0, 2}, {3, 3, 3}, 0},
        {{0, 0, 9}, {3, 3, 3}, 0}, {{0, 0, 0}, {0, 1, 2}, 0},
        {{0, 0, 0}, {0, 0, 2}, 3}, {{0, 0, 8}, {0, 0, 0}, 0},
        {{0, 0, 0}, {3, 3}, 0},    {{0, 0, 0}, {3, 3, 3}, 0, vek::kUnexpected},
    };
    const auto checker = MakeChecker();
    // The strategy has already reached the service as mode 2 when the checker's constructor
    // returns.
    EXPECT_EQ(service->mode, 2u);
    for (const auto& test : cases) {
        SCOPED_TRACE(&test - cases);
        service->flags = test.flags;
        service->result = test.result;
        std::vector<CertificateChainEntry> entries;
        for (const std::uint32_t status : test.statuses)
            entries.push_back({.status = status});
        // The checker shortens this span in place, so its size is read only after the call has
        // accepted the chain.
        std::span chain(entries);
        vek::string_t verdicts;
        EXPECT_EQ(checker->CheckCertificatesByVlx(chain, verdicts) ? chain.size() : 0, test.kept);
        EXPECT_TRUE(test.kept == 0 || chain.back().status == 0);
    }
}

TEST_F(TrustService, VouchesForAnIssuerThatOpenSslLacksUnlessSwitchedOff) {
    const OpenSslServer server(root.IssueCa().Issue());
    service->flags = {0x11, 3};
    // The client has no root, so acceptance can come only from the service. The verdicts list its
    // flags in hexadecimal, 0x11 and 3 as "11 3".
    TlsClient client(host, {}, {}, {.trustChecker = MakeChecker()});
    EXPECT_OK(client.Connect(server).result);
    EXPECT_EQ(client.vlxVerdicts, "11 3");
    // The service's word does not excuse a wrong host name.
    EXPECT_RESULT(client.Connect(server, "other.test").result, kInvalidPeerCertificate);

    // The flag is set before a new checker and client are made; the service's answers stay the
    // same, yet they no longer help.
    host.Flags().Set(features::kDisableVlxChecks, "true");
    EXPECT_RESULT(TlsClient(host, {}, {}, {.trustChecker = MakeChecker()}).Connect(server).result,
                  kInvalidPeerCertificate);
}

}  // namespace
}  // namespace wirehub::test
