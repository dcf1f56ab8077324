#include <latch>

#include "support/pool_task.h"
#include "support/test_host.h"
#include "vek/sync/event.h"

namespace wirehub::test {
namespace {

class ThreadPool : public testing::Test {
protected:
    void SetUp() override { ASSERT_OK(factory->CreateThreadPool({.maxThreads = 1}, nullptr, pool.put())); }

    vek::objptr_t<vek::IRequestController> Add(std::function<void()> work) {
        vek::objptr_t<vek::IRequestController> handle;
        EXPECT_OK(pool->AddTask(vek::MakeObject<PoolTask>(std::move(work)).get(), handle.put()));
        return handle;
    }

    const vek::objptr_t<host::ThreadPoolFactory> factory = vek::MakeObject<host::ThreadPoolFactory>();
    vek::objptr_t<vek::IThreadPool> pool;
};

TEST_F(ThreadPool, ShutdownRunsAcceptedTasksButNotWithdrawnOnes) {
    vek::Event gate;
    const auto blocked = Add([&] { gate.Wait(); });
    const auto withdrawn = Add([] { ADD_FAILURE(); });
    const auto runs = std::make_shared<int>(0);
    const auto queued = Add([runs] { ++*runs; });

    EXPECT_RESULT(blocked->TimedWait(0), vek::kFalse);
    EXPECT_OK(withdrawn->Cancel());
    EXPECT_OK(withdrawn->TimedWait(0));

    gate.Set();
    EXPECT_OK(pool->Shutdown());
    EXPECT_RESULT(pool->AddTask(vek::MakeObject<PoolTask>([] {}).get(), nullptr), vek::kInvalidState);
    pool.reset();
    EXPECT_OK(queued->TimedWait(0));
    EXPECT_EQ(*runs, 1);
    EXPECT_EQ(runs.use_count(), 1) << "the handle still holds its task";
}

// Each task of a round waits for all the others, so a round ends only when every one has a thread of its own: it hangs
// if a job is left queued while a thread sleeps.
TEST_F(ThreadPool, EveryQueuedTaskFindsAnIdleThread) {
    constexpr std::uint32_t kThreads = 4;
    vek::objptr_t<vek::IThreadPool> wide;
    ASSERT_OK(factory->CreateThreadPool({.maxThreads = kThreads}, nullptr, wide.put()));
    for (int round = 0; round < 300; ++round) {
        std::latch together(kThreads);
        std::vector<vek::objptr_t<vek::IRequestController>> handles(kThreads);
        for (auto& handle : handles)
            ASSERT_OK(
                wide->AddTask(vek::MakeObject<PoolTask>([&] { together.arrive_and_wait(); }).get(), handle.put()));
        for (const auto& handle : handles)
            ASSERT_OK(handle->TimedWait(kPatienceMs)) << "round " << round;
    }
    EXPECT_OK(wide->Shutdown());
}

TEST_F(ThreadPool, TaskMayReleaseItsOwnPool) {
    EXPECT_OK(Add([this] { pool.reset(); })->TimedWait(kPatienceMs));
    factory->JoinAdoptedThreads();
}

}  // namespace
}  // namespace wirehub::test
