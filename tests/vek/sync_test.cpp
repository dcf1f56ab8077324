#include <unistd.h>

#include "support/expect.h"
#include "vek/sync/event.h"
#include "vek/sync/rw_lock.h"
#include "vek/sync/thread.h"

namespace wirehub::test {
namespace {

TEST(Cancellation, ReachesLinkedTokensOnceHoweverManyThereAre) {
    // More sources, copies of one source and copies of one token than 15-bit counts could hold.
    const vek::CancellationSource parent;
    std::vector<vek::CancellationSource> linked;
    for (int source = 0; source < 40'000; ++source)
        linked.emplace_back(parent.GetToken());
    const std::vector copies(40'000, linked.front());
    const std::vector tokens(70'000, vek::CancellationSource(parent.GetToken()).GetToken());
    int calls = 0;
    std::optional<vek::CancellationCallback> callback;
    callback.emplace(tokens.front(), [&] {
        ++calls;
        callback.reset();
    });

    EXPECT_TRUE(parent.RequestCancel());
    EXPECT_FALSE(parent.RequestCancel());
    EXPECT_TRUE(tokens.back().IsCancellationRequested());
    EXPECT_TRUE(std::ranges::all_of(linked, &vek::CancellationSource::IsCancellationRequested));
    EXPECT_TRUE(copies.back().IsCancellationRequested());
    const vek::CancellationCallback late(tokens.back(), [&] { ++calls; });
    EXPECT_EQ(calls, 2);
}

TEST(Cancellation, UnregisteringWaitsForARunningCallback) {
    for (int round = 0; round < 200; ++round) {
        const vek::CancellationSource source;
        vek::Event entered;
        bool finished = false;
        std::optional<vek::CancellationCallback> callback(std::in_place, source.GetToken(), [&] {
            entered.Set();
            std::this_thread::yield();
            finished = true;
        });
        const std::jthread canceller([&] { source.RequestCancel(); });
        entered.Wait();
        callback.reset();
        EXPECT_TRUE(finished);
    }
}

TEST(Thread, IsStoppedAndJoinedByItsOwner) {
    vek::RwLock lock;
    int writes = 0;
    const auto write = [&](const vek::CancellationToken& stop) {
        while (!stop.IsCancellationRequested()) {
            const std::lock_guard exclusive(lock);
            ++writes;
        }
    };
    const vek::thread first(write), second(write);
    EXPECT_TRUE(Eventually([&] {
        const std::shared_lock shared(lock);
        return writes > 1000;
    }));
}

TEST(Impersonation, ChangesTheCallingThreadOnly) {
    using namespace vek::security;
    const Token other{::geteuid() + 1, ::getegid() + 1};
    const bool privileged = ::geteuid() == 0;
    const SecurityContext expected = privileged ? SecurityContext(other) : std::nullopt;

    std::jthread([&] {
        EXPECT_RESULT(ImpersonateExecutionContext(other), privileged ? vek::kOk : vek::kAccessDenied);
        vek::thread([](const vek::CancellationToken&) { EXPECT_FALSE(GetThreadSecurityContext()); }).join();
        {
            const ScopedRevertToSelf asProcess;
            EXPECT_FALSE(GetThreadSecurityContext());
        }
        EXPECT_EQ(GetThreadSecurityContext(), expected);
    }).join();
    EXPECT_FALSE(GetThreadSecurityContext());
}

}  // namespace
}  // namespace wirehub::test
