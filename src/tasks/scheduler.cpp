#include "tasks/scheduler.h"

#include <vek/pplx.h>

#include "tasks/asio.h"
#include "tasks/timeout_queue.h"
#include "vek/trace/trace.h"

namespace wirehub::tasks {
namespace {

/// Owns the I/O context, because tasks keep their scheduler for as long as they like.
struct IoContextAdapter final : pplx::scheduler_interface {
    static constexpr int kOneThread = 1;

    // The queue outlives the context, whose handlers may end time-outs as they go; its timer does not.
    ~IoContextAdapter() { timeouts.Close(); }

    void schedule(pplx::TaskProc_t procedure, void* argument) override {
        boost::asio::post(context, [procedure, argument] { procedure(argument); });
    }

    TimeoutQueue timeouts{context};
    boost::asio::io_context context{kOneThread};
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
    boost::asio::post(GetIoContext(), std::move(work));
}

}  // namespace wirehub::tasks
