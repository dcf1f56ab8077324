#include "tasks/scheduler.h"

#include <vek/pplx.h>

#include "tasks/asio.h"
#include "tasks/timeout_queue.h"
#include "tasks/work_queue.h"
#include "vek/trace/trace.h"

namespace wirehub::tasks {
namespace {

/// Owns the I/O context, because tasks keep their scheduler for as long as they like.
///
/// Posted work waits in a queue of its own, not in the context's. The context's lock is taken at each look at the
/// sockets and around each handler, and a thread that finds it taken sleeps at once, until the thread that holds it
/// pays for waking it: with the pool's thread looking for work, a request in series put a thread to sleep on that lock
/// about once for every four posts. The queue's own lock is held only to add to it or to take it whole. The context
/// carries a post only to wake the thread when it has stopped looking.
struct IoContextAdapter final : pplx::scheduler_interface {
    static constexpr int kOneThread = 1;

    // The queue outlives the context, whose handlers may end time-outs as they go; its timer does not.
    ~IoContextAdapter() { timeouts.Close(); }

    void schedule(pplx::TaskProc_t procedure, void* argument) override {
        Give([procedure, argument] { procedure(argument); });
    }

    void Give(std::function<void()> work) {
        posted.Push(std::move(work));
        // Paired with the thread's stop of looking, and in the same order of writing first: either it sees this work
        // before it sleeps, or this sees that it has stopped looking.
        if (!looking.load() && !wakeupPosted.exchange(true))
            boost::asio::post(context, [this] { RunPosted(); });
    }

    std::size_t RunPosted() {
        wakeupPosted.store(false);
        return posted.RunAll();
    }

    TimeoutQueue timeouts{context};
    boost::asio::io_context context{kOneThread};
    /// Goes before the context, as the context's own queue does: what never ran may hold objects of the context.
    WorkQueue posted;
    std::atomic<bool> looking = false;
    std::atomic<bool> wakeupPosted = false;
};

}  // namespace

Scheduler::Scheduler(vek::ITracer* tracer) : m_tracer(tracer), m_adapter(std::make_shared<IoContextAdapter>()) {
    VEK_TRACE_INFO(m_tracer) << "pplx\tScheduler " << this;
}

Scheduler::~Scheduler() {
    VEK_TRACE_INFO(m_tracer) << "pplx\t~Scheduler " << this;
}

boost::asio::io_context& Scheduler::GetIoContext() const noexcept {
    return static_cast<IoContextAdapter&>(*m_adapter).context;
}

TimeoutQueue& Scheduler::GetTimeouts() const noexcept {
    return static_cast<IoContextAdapter&>(*m_adapter).timeouts;
}

void Scheduler::Post(std::function<void()> work) const {
    static_cast<IoContextAdapter&>(*m_adapter).Give(std::move(work));
}

void Scheduler::SetLooking(bool looking) const noexcept {
    static_cast<IoContextAdapter&>(*m_adapter).looking.store(looking);
}

std::size_t Scheduler::RunHandedOver() const {
    return static_cast<IoContextAdapter&>(*m_adapter).RunPosted();
}

}  // namespace wirehub::tasks
