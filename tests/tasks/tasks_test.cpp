#include <future>

#include "platform/sanitizers.h"
#include "support/failing_new.h"
#include "support/test_host.h"
#include "tasks/asio.h"
#include "tasks/frame_cache.h"
#include "tasks/host_thread_pool.h"
#include "tasks/io_context_thread_pool.h"
#include "tasks/task_with_timeout.h"
#include "tasks/thread_pool_lambda_task.h"
#include "tasks/timeout_queue.h"
#include "tasks/timer.h"

namespace wirehub::test {
namespace {

using namespace tasks;

class Tasks : public testing::Test {
protected:
    TestHost m_host;
    const vek::objptr_t<IoContextThreadPool> m_pool = CreateIoContextThreadPool(m_host.Locator(), "test");
    Scheduler& m_scheduler = m_pool->GetScheduler();
    const TaskScheduler m_tasks = m_scheduler.GetScheduler();
    const vek::CancellationSource m_source;
};

TEST_F(Tasks, TheThreadSurvivesAHandlerThatThrows) {
    m_scheduler.Post([] { throw std::runtime_error("boom"); });
    EXPECT_TRUE(pplx::create_task([&] { return m_scheduler.IsCurrentThread(); }, m_tasks).get());
    EXPECT_TRUE(m_host.Traces().Contains("boom", vek::TraceLevel::kError));
}

// The thread takes work from other threads in two ways: while it looks for work, and when a post has to wake it. The
// posters pause now and then so that it comes to sleep between their runs.
TEST_F(Tasks, WorkFromOtherThreadsRunsOnThePoolsThreadInTheOrderEachGaveIt) {
    constexpr int kPosters = 4;
    constexpr int kPieces = 3000;
    std::vector<int> ran(kPosters, 0);
    std::atomic<int> outOfPlace = 0;
    std::atomic<int> remaining = kPosters * kPieces;
    std::promise<void> allRan;
    std::vector<std::thread> posters;
    for (int poster = 0; poster < kPosters; ++poster) {
        posters.emplace_back([&, poster] {
            for (int piece = 0; piece < kPieces; ++piece) {
                m_scheduler.Post([&, poster, piece] {
                    outOfPlace += m_scheduler.IsCurrentThread() && ran[poster]++ == piece ? 0 : 1;
                    if (--remaining == 0)
                        allRan.set_value();
                });
                if (piece % 500 == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    for (std::thread& poster : posters)
        poster.join();
    allRan.get_future().wait();
    EXPECT_EQ(outOfPlace, 0);
}

// A socket that always has more to read keeps the context's own handlers coming; what other threads post meanwhile
// still takes its turn between them, and ends the chain long before it would end by itself.
TEST_F(Tasks, HandlersThatKeepComingLeaveRoomForWorkPostedMeanwhile) {
    constexpr int kRoundsAlone = 2'000'000;
    std::atomic<bool> postedRan = false;
    std::promise<void> chainRuns;
    std::promise<bool> chainEnded;
    std::function<void(int)> next = [&](int round) {
        if (round == 100)
            chainRuns.set_value();
        if (postedRan || round == kRoundsAlone)
            return chainEnded.set_value(postedRan);
        boost::asio::post(m_scheduler.GetIoContext(), [&, round] { next(round + 1); });
    };
    boost::asio::post(m_scheduler.GetIoContext(), [&] { next(0); });
    chainRuns.get_future().wait();
    m_scheduler.Post([&] { postedRan = true; });
    EXPECT_TRUE(chainEnded.get_future().get());
}

TEST_F(Tasks, WorkPostedAsThePoolEndsRunsBeforeItsThreadEnds) {
    for (int round = 0; round < 100; ++round) {
        auto pool = CreateIoContextThreadPool(m_host.Locator(), "ending");
        int ran = 0;
        pool->GetScheduler().Post([&] { ++ran; });
        pool->GetScheduler().Post([&] { ++ran; });
        pool.reset();
        EXPECT_EQ(ran, 2);
    }
}

TEST_F(Tasks, AContinuationWithoutASchedulerStartsNoThread) {
    EXPECT_EQ(pplx::task_from_result().then([] { return std::this_thread::get_id(); }).get(),
              std::this_thread::get_id());
}

TEST_F(Tasks, ARestartedTimeoutCountsAnewAndAPausedOneNotAtAll) {
    const auto run = [&]() -> Async<vek::result_t> {
        ScopedTimeout limit(m_scheduler, m_source, m_host.Tracer(), 5);
        limit.Pause();
        const vek::result_t whilePaused = co_await Delay(&m_scheduler, 20, m_source.GetToken());
        EXPECT_OK(whilePaused);
        limit.Restart();
        co_return co_await Delay(&m_scheduler, kPatienceMs, m_source.GetToken());
    };
    EXPECT_RESULT(Spawn(m_tasks, run()).get(), vek::kOperationCancelled);
}

// A time-out whose making runs out of memory, at any allocation, leaves nothing in the queue, and the next one still
// fires.
TEST_F(Tasks, ATimeoutThatCannotBeMadeLeavesTheQueueWorking) {
    bool failed = true;
    for (std::size_t successes = 0; failed; ++successes) {
        pplx::create_task(
            [&] {
                FailNewAfter(successes);
                try {
                    const ScopedTimeout limit(m_scheduler, m_source, m_host.Tracer(), 1);
                } catch (const std::bad_alloc&) {
                }
                failed = !FailNewAfter(SIZE_MAX);
            },
            m_tasks)
            .get();
        const vek::CancellationSource source;
        const auto step = MakeTimerTask(m_scheduler, source.GetToken(), kPatienceMs);
        EXPECT_RESULT(CreateTaskWithTimeout(m_scheduler, source, m_host.Tracer(), step, 1).get(),
                      vek::kOperationCancelled)
            << successes;
    }
}

template <std::size_t kSize>
Async<std::size_t> SizedStep(Scheduler& scheduler) {
    std::array<char, kSize> frame{};
    co_await Delay(&scheduler, 0, {});
    co_return frame.size();
}

template <std::size_t... kSizes>
Async<std::size_t> StepsOfSizes(Scheduler& scheduler) {
    std::size_t total = 0;
    for (int round = 0; round < 3; ++round)
        ((total += co_await SizedStep<kSizes>(scheduler)), ...);
    co_return total;
}

// The I/O thread keeps the frames of its steps for the next ones; frames made elsewhere end there, and the other way
// round, whatever their size. It guards the crossing, in the builds that keep frames.
TEST_F(Tasks, StepsMayBeginAndEndOnThreadsWithOrWithoutSpareFrames) {
    const auto steps = [this] { return StepsOfSizes<1, 100, 700, 1900, 5000>(m_scheduler); };
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(Spawn(m_tasks, steps()).get(), 3u * (1 + 100 + 700 + 1900 + 5000));
        std::optional<Async<std::size_t>> madeThere;
        pplx::create_task([&] { madeThere.emplace(steps()); }, m_tasks).get();
        madeThere.reset();
    }
}

// Frames of one size that began on a thread without a cache, more of them than it keeps, leave it room for the sizes
// that its own thread makes again and again. A cache that gave the frame to the heap shows only where the heap hands
// the chunk just freed to the next request of its size, as glibc's per-thread cache does; elsewhere this passes either
// way.
TEST(FrameCache, FramesOfOneSizeFromElsewhereLeaveRoomForTheOthers) {
    if (!platform::kAddressSanitizer) {
        constexpr std::size_t kElsewhere = 448;
        std::vector<void*> madeElsewhere(10'000);
        for (void*& frame : madeElsewhere)
            frame = FrameCache::Allocate(kElsewhere);
        const FrameCache cache;
        for (void* frame : madeElsewhere)
            FrameCache::Free(frame, kElsewhere);
        void* const mine = FrameCache::Allocate(200);
        FrameCache::Free(mine, 200);
        // Takes the frame back from the heap, if the cache had given it there.
        void* const other = ::operator new(256);
        void* const again = FrameCache::Allocate(200);
        EXPECT_EQ(again, mine);
        FrameCache::Free(again, 200);
        ::operator delete(other);
    }
}

struct QueuedCall final : TimeoutQueue::Entry {
    explicit QueuedCall(std::function<void()> call) : call(std::move(call)) {}
    void OnDue(Clock::time_point) override { call(); }

    std::function<void()> call;
};

// The timer waits for the earliest time-out that is left when one that has come due moves on, or throws.
TEST_F(Tasks, ATimeoutThatComesDueAndMovesOnOrThrowsLeavesTheTimerToTheNext) {
    TimeoutQueue& queue = m_scheduler.GetTimeouts();
    for (const bool throws : {false, true}) {
        std::promise<void> told;
        QueuedCall next([&] { told.set_value(); });
        QueuedCall first([&] {
            if (throws)
                throw std::bad_alloc();
            queue.Add(first, Clock::now() + std::chrono::hours(1));
        });
        pplx::create_task(
            [&] {
                queue.Add(first, Clock::now());
                queue.Add(next, Clock::now() + std::chrono::milliseconds(5));
            },
            m_tasks)
            .get();
        EXPECT_EQ(told.get_future().wait_for(kPatience), std::future_status::ready) << throws;
        pplx::create_task([&] { queue.Remove(first); }, m_tasks).get();
        EXPECT_FALSE(TimeoutQueue::Contains(next));
    }
}

TEST_F(Tasks, ATimeoutCancelsTheSourceUnlessTheStepIsDoneOrThePredicateObjects) {
    const auto guarded = [&](std::uint64_t stepMs, std::uint64_t limitMs, std::function<bool()> predicate = {}) {
        const auto step = MakeTimerTask(m_scheduler, m_source.GetToken(), stepMs);
        return CreateTaskWithTimeout(m_scheduler, m_source, m_host.Tracer(), step, limitMs, predicate).get();
    };
    EXPECT_OK(guarded(1, UINT64_MAX));
    EXPECT_OK(guarded(20, 1, [] { return false; }));
    EXPECT_FALSE(m_source.IsCancellationRequested());
    EXPECT_RESULT(guarded(kPatienceMs, 1), vek::kOperationCancelled);
    EXPECT_TRUE(m_host.Traces().Contains(" cancelled after 1"));
}

Async<int> AwaitValue(pplx::task<int> task, TaskScheduler scheduler, vek::CancellationToken token) {
    co_return co_await Await(task, scheduler, token);
}

TEST_F(Tasks, AWaitEndsOnCancellationThoughItsTaskRunsOn) {
    const pplx::task_completion_event<int> late;
    const auto waiting = Spawn(m_tasks, AwaitValue(pplx::create_task(late), m_tasks, m_source.GetToken()));
    m_source.RequestCancel();
    EXPECT_RESULT(ResultOf([&] { return waiting.get(); }), vek::kOperationCancelled);
    late.set(1);
}

/// Runs what it is given at once, on the giving thread: the soonest that another thread could.
struct InlineScheduler final : pplx::scheduler_interface {
    void schedule(pplx::TaskProc_t proc, void* parameter) override { proc(parameter); }
};

// A token that is already cancelled fires while the step suspends. Were the step resumed then, it would end, and its
// awaiter go, while the awaiter still registered its callback; AddressSanitizer sees that.
TEST_F(Tasks, AWaitOnACancelledTokenResumesOnlyOnceItHasSuspended) {
    const TaskScheduler atOnce = std::make_shared<InlineScheduler>();
    const pplx::task_completion_event<int> late;
    m_source.RequestCancel();
    const auto waiting = Spawn(atOnce, AwaitValue(pplx::create_task(late), atOnce, m_source.GetToken()));
    EXPECT_RESULT(ResultOf([&] { return waiting.get(); }), vek::kOperationCancelled);
    late.set(1);
}

TEST_F(Tasks, AWatchdogFiresUntilItIsCancelled) {
    int fired = 0;
    const auto onFired = [&] {
        if (++fired == 3)
            m_source.RequestCancel();
    };
    EXPECT_RESULT(CreateWatchdogTimer(m_host.Tracer(), m_scheduler, 1, onFired, m_source.GetToken()).get(),
                  vek::kOperationCancelled);
    EXPECT_EQ(fired, 3);
}

Async<bool> RunAsStep(vek::ITracer* tracer, vek::IThreadPool* pool, TaskScheduler scheduler,
                      std::function<void()> callable) {
    RunOnThreadPoolStep run(tracer, pool, scheduler, std::move(callable));
    co_await run;
    co_return true;
}

TEST_F(Tasks, AHostPoolReportsWhatBecameOfTheCallable) {
    using Run = std::function<pplx::task<bool>(vek::IThreadPool*, std::function<void()>)>;
    const Run asTask = [&](vek::IThreadPool* pool, std::function<void()> callable) {
        return RunOnThreadPool(m_host.Tracer(), pool, m_tasks, std::move(callable));
    };
    const Run asStep = [&](vek::IThreadPool* pool, std::function<void()> callable) {
        return Spawn(m_tasks, RunAsStep(m_host.Tracer(), pool, m_tasks, std::move(callable)));
    };
    for (const Run& way : {asTask, asStep}) {
        const auto pool = CreateThreadPoolFromLocator(m_host.Locator());
        const auto run = [&](std::function<void()> callable) {
            return ResultOf([&] { return way(pool.get(), callable).get(); });
        };
        EXPECT_OK(run([] {}));
        EXPECT_RESULT(run([] { throw vek::ResultCodeException(vek::kLocked); }), vek::kLocked);
        pool->Shutdown();
        EXPECT_TRUE(vek::Failed(run([] { ADD_FAILURE(); })));
    }
}

}  // namespace
}  // namespace wirehub::test
