#include "platform/system_lookup.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/name_service.h"

#include "support/dnsmasq.h"
#include "support/expect.h"
#include "support/failing_new.h"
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

/// Looks up a name that the machine knows, once with descriptors and once without, and exits with 0 when the second
/// answer says that descriptors ran out rather than that the name is unknown.
[[noreturn]] void LookUpWithoutDescriptors() {
    std::vector<vek::network::IpAddress> addresses;
    if (platform::LookUpAddresses("localhost", vek::network::IpFamily::kNone, addresses) !=
        platform::LookupStatus::kFound)
        std::_Exit(2);
    while (::dup(STDERR_FILENO) >= 0) {
    }
    const platform::LookupStatus status =
        platform::LookUpAddresses("localhost", vek::network::IpFamily::kNone, addresses);
    std::_Exit(status == platform::LookupStatus::kNoDescriptors ? EXIT_SUCCESS : EXIT_FAILURE);
}

TEST(SystemLookups, AProcessWithoutDescriptorsIsNotToldThatANameIsUnknown) {
    EXPECT_EXIT(LookUpWithoutDescriptors(), testing::ExitedWithCode(EXIT_SUCCESS), "");
}

// Whichever allocation fails, the caller hears of it, at once or by the answer, and the next lookup of the name is
// answered: no waiter is left behind for it to join.
TEST(SystemLookups, ALookupThatCannotStartLeavesNoWaiterBehind) {
    bool failed = true;
    for (std::size_t successes = 0; failed; ++successes) {
        SCOPED_TRACE(successes);
        std::atomic<vek::result_t> result = vek::kNotInitialized;
        vek::Event answered;
        FailNewAfter(successes);
        try {
            platform::LookUpSystemAddresses("localhost", [&](const platform::SystemAnswer& answer) noexcept {
                result = answer.failure;
                answered.Set();
            });
        } catch (const std::bad_alloc&) {
            result = vek::kOutOfMemory;
            answered.Set();
        }
        failed = !FailNewAfter(SIZE_MAX);
        ASSERT_OK(answered.Wait(kPatienceMs));
        EXPECT_THAT(result.load(), testing::AnyOf(vek::kOk, vek::kOutOfMemory));

        vek::Event again;
        platform::SystemAnswer later;
        platform::LookUpSystemAddresses("localhost", [&](const platform::SystemAnswer& answer) noexcept {
            later = answer;
            again.Set();
        });
        ASSERT_OK(again.Wait(kPatienceMs));
        EXPECT_EQ(later.status, platform::LookupStatus::kFound);
    }
}

}  // namespace
}  // namespace wirehub::test
