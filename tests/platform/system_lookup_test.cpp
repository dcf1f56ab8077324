#include "platform/system_lookup.h"

#include <cstdlib>

#include "support/dnsmasq.h"
#include "support/expect.h"
#include "vek/sync/event.h"

namespace wirehub::test {
namespace {

/// Ends the process while a lookup waits for the paused server, which answers only once the static objects made after
/// the one here have gone. Exits with 0 when the answer has come through.
[[noreturn]] void EndWhileALookupRuns(const Dnsmasq& server) {
    struct LateAnswer {
        ~LateAnswer() {
            server->Resume();
            std::_Exit(answered.Wait(kPatienceMs) == vek::kOk ? EXIT_SUCCESS : EXIT_FAILURE);
        }

        const Dnsmasq* server;
        vek::Event answered{};
    };
    static LateAnswer late{.server = &server};
    platform::LookUpSystemAddresses("late.test", [](const platform::SystemAnswer&) noexcept { late.answered.Set(); });
    std::exit(EXIT_SUCCESS);
}

TEST(SystemLookups, AnAnswerThatComesWhileTheProcessEndsFindsWhatItNeeds) {
    NetworkNamespace network;
    const Dnsmasq server(network, {});
    server.Pause();
    EXPECT_EXIT(EndWhileALookupRuns(server), testing::ExitedWithCode(EXIT_SUCCESS), "");
}

}  // namespace
}  // namespace wirehub::test
