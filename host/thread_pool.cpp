#include "host/thread_pool.h"

#include <condition_variable>
#include <deque>
#include <memory>

#include "vek/error/guard.h"
#include "vek/security/impersonation.h"
#include "vek/sync/event.h"
#include "vek/trace/prefixed_tracer.h"

namespace wirehub::host {
namespace {

/// A queued task and its handle. It lets go of the task once that has run, because tasks keep their own handles.
class Job final : public vek::Implements<vek::IRequestController> {
public:
    explicit Job(vek::IThreadPoolTask* task) : m_task(task) {}

    void Run() {
        if (auto task = TakeTask()) {
            vek::Guard(vek::NullTracer(), [&] { task->Run(); });
            task.reset();
            m_ended.Set();
        }
    }

    vek::result_t Wait() override { return m_ended.Wait(); }
    vek::result_t TimedWait(std::uint32_t milliseconds) override { return m_ended.Wait(milliseconds); }

    vek::result_t Cancel() override {
        if (const auto withdrawn = TakeTask())
            m_ended.Set();
        return vek::kOk;
    }

private:
    vek::objptr_t<vek::IThreadPoolTask> TakeTask() {
        const std::lock_guard lock(m_mutex);
        return std::move(m_task);
    }

    std::mutex m_mutex;
    vek::objptr_t<vek::IThreadPoolTask> m_task;
    vek::Event m_ended;
};

/// What a pool shares with its threads, which may outlive it.
///
/// Waking a thread costs more than most tasks do. So a thread that runs out of jobs searches for the next one a while
/// before it sleeps, and a sleeping thread is woken only while none searches or has been woken to. A searcher that
/// leaves jobs behind wakes another, so no job waits for another to end while a thread is idle.
///
/// While no thread runs a job, as when one client makes one request after another, two may search: a job that queues
/// the next one, as a completion that starts a request does, then finds the other searching instead of waking a
/// thread while it runs. A busier pool has its threads coming back often enough, and its cores are better used by its
/// jobs.
struct Queue {
    /// About the time between the completions of a client that is kept busy.
    static constexpr std::chrono::microseconds kLinger{200};

    /// Returns null when the queue is closed and empty.
    vek::objptr_t<Job> WaitForJob() {
        std::unique_lock lock(mutex);
        ++idleThreads;
        const std::size_t mostSearchers = startedThreads == idleThreads ? 2 : 1;
        bool search = searchers + (wokenSearcher ? 1 : 0) < mostSearchers;
        while (!closed && jobs.empty()) {
            if (search)
                Linger(lock);
            if (closed || !jobs.empty())
                break;
            changed.wait(lock);
            wokenSearcher = false;
            // A thread woken for a job that another has taken meanwhile searches too: were it to sleep at once, the
            // next job would have to wake a thread again.
            search = true;
        }
        --idleThreads;
        if (jobs.empty())
            return nullptr;
        auto job = std::move(jobs.front());
        jobs.pop_front();
        WakeSearcher(lock);
        return job;
    }

    /// Releases the lock.
    void WakeSearcher(std::unique_lock<std::mutex>& lock) {
        hasJobs.store(!jobs.empty(), std::memory_order_relaxed);
        const bool wake = !jobs.empty() && idleThreads != 0 && searchers == 0 && !std::exchange(wokenSearcher, true);
        lock.unlock();
        if (wake)
            changed.notify_one();
    }

    /// Returns with a job, when the queue closes, or when the linger is over. The module's threads linger alike, with
    /// a loop of their own (`tasks::Linger`): the host's pool is the host's part, and shares no code with the module.
    ///
    /// A thread that finds the lock taken sleeps at once, and the thread that holds it pays for waking it. Both
    /// searchers see a job at the same moment, and the one that comes second would sleep on the lock the first holds:
    /// so a searcher that sees a job takes the lock only when it is free, and searches on when it is not.
    void Linger(std::unique_lock<std::mutex>& lock) {
        ++searchers;
        const auto deadline = std::chrono::steady_clock::now() + kLinger;
        while (!closed && jobs.empty() && std::chrono::steady_clock::now() < deadline) {
            lock.unlock();
            while (!(hasJobs.load(std::memory_order_relaxed) && lock.try_lock())) {
                if (std::chrono::steady_clock::now() >= deadline) {
                    lock.lock();
                    break;
                }
                std::this_thread::yield();
            }
        }
        --searchers;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<vek::objptr_t<Job>> jobs;
    std::atomic<bool> hasJobs = false;  ///< A hint for the thread that lingers without the lock.
    std::size_t startedThreads = 0;     ///< Threads ever started: none ends before the queue closes.
    std::size_t idleThreads = 0;
    std::size_t searchers = 0;   ///< Threads that linger.
    bool wokenSearcher = false;  ///< A thread has been woken and has not yet looked for the job.
    bool closed = false;
};

void Work(const std::shared_ptr<Queue>& queue, const vek::objptr_t<vek::IThreadPoolContextFactory>& contextFactory) {
    // A thread starts with the identity of whoever queued the task that needed it.
    vek::security::RevertExecutionContextImpesonation();

    void* context = nullptr;
    const bool hasContext = contextFactory && vek::Succeeded(contextFactory->CreateContext(&context));
    while (const auto job = queue->WaitForJob())
        job->Run();
    if (hasContext)
        contextFactory->DestroyContext(context);
}

class ThreadPool final : public vek::Implements<vek::IThreadPool> {
public:
    ThreadPool(ThreadPoolFactory* factory, std::uint32_t maxThreads, vek::IThreadPoolContextFactory* contextFactory)
        : m_factory(factory), m_maxThreads(maxThreads), m_contextFactory(contextFactory) {}

    ~ThreadPool() override { Shutdown(); }

    vek::result_t AddTask(vek::IThreadPoolTask* task, vek::IRequestController** handle) override {
        if (!task)
            return vek::kInvalidArgument;
        return vek::Guard(vek::NullTracer(), [&] { return Enqueue(vek::MakeObject<Job>(task), handle); });
    }

    vek::result_t Shutdown() noexcept final {
        for (std::thread& thread : Close()) {
            if (thread.get_id() == std::this_thread::get_id())
                m_factory->AdoptThread(std::move(thread));
            else
                thread.join();
        }
        return vek::kOk;
    }

private:
    vek::result_t Enqueue(vek::objptr_t<Job> job, vek::IRequestController** handle) {
        // The task may release the pool as soon as the lock is free.
        const std::shared_ptr queue = m_queue;
        std::unique_lock lock(queue->mutex);
        if (queue->closed)
            return vek::kInvalidState;
        if (queue->jobs.size() >= queue->idleThreads && m_threads.size() < m_maxThreads) {
            m_threads.emplace_back(Work, queue, m_contextFactory);
            ++queue->startedThreads;
        }
        queue->jobs.push_back(job);
        if (handle)
            *handle = job.detach();
        queue->WakeSearcher(lock);
        return vek::kOk;
    }

    std::vector<std::thread> Close() {
        const std::lock_guard lock(m_queue->mutex);
        m_queue->closed = true;
        m_queue->changed.notify_all();
        return std::exchange(m_threads, {});
    }

    const vek::objptr_t<ThreadPoolFactory> m_factory;
    const std::uint32_t m_maxThreads;
    const vek::objptr_t<vek::IThreadPoolContextFactory> m_contextFactory;
    const std::shared_ptr<Queue> m_queue = std::make_shared<Queue>();
    std::vector<std::thread> m_threads;  ///< Guarded by the queue's mutex.
};

}  // namespace

ThreadPoolFactory::~ThreadPoolFactory() {
    JoinAdoptedThreads();
}

vek::result_t ThreadPoolFactory::CreateThreadPool(const vek::ThreadPoolSettings& settings,
                                                  vek::IThreadPoolContextFactory* contextFactory,
                                                  vek::IThreadPool** out) {
    if (settings.maxThreads == 0 || !out)
        return vek::kInvalidArgument;
    return vek::Guard(vek::NullTracer(),
                      [&] { *out = vek::MakeObject<ThreadPool>(this, settings.maxThreads, contextFactory).detach(); });
}

void ThreadPoolFactory::AdoptThread(std::thread thread) {
    const std::lock_guard lock(m_mutex);
    m_adopted.push_back(std::move(thread));
}

void ThreadPoolFactory::JoinAdoptedThreads() {
    std::unique_lock lock(m_mutex);
    while (!m_adopted.empty()) {
        std::thread thread = std::move(m_adopted.back());
        m_adopted.pop_back();
        lock.unlock();
        thread.get_id() == std::this_thread::get_id() ? thread.detach() : thread.join();
        lock.lock();
    }
}

}  // namespace wirehub::host
