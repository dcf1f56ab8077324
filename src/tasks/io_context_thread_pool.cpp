#include "tasks/io_context_thread_pool.h"

#include "platform/pinned_thread.h"
#include "platform/thread.h"
#include "tasks/asio.h"
#include "tasks/frame_cache.h"
#include "tasks/linger.h"
#include "vek/error/guard.h"
#include "vek/trace/trace.h"

namespace wirehub::tasks {
namespace {

/// The body of the thread. It shares nothing with its pool, which a handler on this very thread may release.
struct Worker {
    void operator()() const noexcept {
        platform::SetThreadName(name);
        const FrameCache frames;
        VEK_TRACE_INFO(tracer) << "pplx\t" << pool << " IoContext started " << name;

        boost::asio::io_context& context = scheduler->GetIoContext();
        context.get_executor().on_work_started();
        RunPastExceptions([&] { Serve(context); });
        scheduler->SetLooking(false);

        // A queued continuation frees what it holds only by running.
        context.restart();
        RunPastExceptions([&] {
            while (scheduler->RunHandedOver() + context.poll() != 0) {
            }
        });

        VEK_TRACE_INFO(tracer) << "pplx\t" << pool << " IoContext stopped " << name;
    }

    /// Runs handlers until the context stops. A thread that sleeps takes longer to wake than most handlers take to
    /// run, and the next one usually follows soon, from the network or from a thread that was just handed a result:
    /// so the thread looks for work a little longer before it sleeps.
    ///
    /// While it looks, what other threads post waits for it in the scheduler's own queue; once it has stopped looking,
    /// a post also wakes it through the context. The two take turns a handler at a time: a socket that always has more
    /// to read would otherwise keep the context's handlers running, and starve what was posted (the reader that makes
    /// room for a download, another request's next step).
    void Serve(boost::asio::io_context& context) const {
        const auto found = [&] {
            const std::size_t handedOver = scheduler->RunHandedOver();
            return context.poll_one() + handedOver != 0;
        };
        scheduler->SetLooking(true);
        while (!context.stopped()) {
            if (Linger(found))
                continue;
            scheduler->SetLooking(false);
            if (scheduler->RunHandedOver() == 0)
                context.run_one();
            scheduler->SetLooking(true);
        }
    }

    /// One handler that throws must not take the only thread from all the others.
    template <class Run>
    void RunPastExceptions(Run run) const noexcept {
        for (;;) {
            try {
                return run();
            } catch (...) {
                vek::ManageException(tracer, "pplx\t iocontext::run  threw exception");
            }
        }
    }

    vek::objptr_t<vek::ITracer> tracer;
    vek::objptr_t<Scheduler> scheduler;
    vek::string_t name;
    const void* pool;
};

}  // namespace

IoContextThreadPool::IoContextThreadPool(vek::ITracer* tracer, vek::string_view_t threadName)
    : m_tracer(tracer), m_scheduler(vek::MakeObject<Scheduler>(tracer)), m_name(threadName) {
    VEK_TRACE_INFO(m_tracer) << "pplx\tIoContextThreadPool started " << this << ' ' << m_name;
    m_thread = std::thread(Worker{m_tracer, m_scheduler, m_name, this});
    m_scheduler->m_threadId = m_thread.get_id();
}

IoContextThreadPool::~IoContextThreadPool() {
    VEK_TRACE_INFO(m_tracer) << "pplx\tIoContextThreadPool stopping " << this << ' ' << m_name;
    m_scheduler->GetIoContext().stop();
    if (m_scheduler->IsCurrentThread()) {
        // Released by one of its own handlers: the thread finishes alone, still in this module's code.
        platform::PinUntilThisThreadEnds();
        m_thread.detach();
    } else
        m_thread.join();
    VEK_TRACE_INFO(m_tracer) << "pplx\tIoContextThreadPool stopped " << this << ' ' << m_name;
}

vek::objptr_t<IoContextThreadPool> CreateIoContextThreadPool(vek::IServiceLocator* locator,
                                                             vek::string_view_t threadName) {
    return vek::MakeObject<IoContextThreadPool>(vek::TryGetInterface<vek::ITracer>(locator).get(), threadName);
}

}  // namespace wirehub::tasks
