#include "tasks/scoped_timeout.h"

#include "tasks/asio.h"
#include "vek/trace/trace.h"

// After tasks/asio.h.
#include <boost/asio/steady_timer.hpp>

namespace wirehub::tasks {

struct ScopedTimeout::State {
    void OnFired() const {
        const bool cancel = !predicate || predicate();
        VEK_TRACE_DEBUG(tracer) << "ppl timer fired after " << milliseconds << " ms for task " << this
                                << (!predicate ? ""
                                    : cancel   ? " callback returned true"
                                               : " but callback returned false");
        if (cancel)
            source.RequestCancel();
    }

    boost::asio::steady_timer timer;
    vek::CancellationSource source;
    vek::objptr_t<vek::ITracer> tracer;
    std::uint64_t milliseconds;
    std::function<bool()> predicate;
};

ScopedTimeout::ScopedTimeout(Scheduler& scheduler, const vek::CancellationSource& source, vek::ITracer* tracer,
                             TimeoutMs timeout, std::function<bool()> predicate) {
    if (!timeout)
        return;
    m_state = std::make_shared<State>(boost::asio::steady_timer(scheduler.GetIoContext(), MakeDeadline(*timeout)),
                                      source, tracer, *timeout, std::move(predicate));
    VEK_TRACE_INFO(tracer) << "ppl timeout task " << m_state.get() << " init " << static_cast<std::int64_t>(*timeout);
    m_state->timer.async_wait([weak = std::weak_ptr(m_state)](const boost::system::error_code&) {
        if (const std::shared_ptr<State> state = weak.lock())
            state->OnFired();
    });
}

ScopedTimeout::~ScopedTimeout() {
    if (!m_state)
        return;
    if (m_state->source.IsCancellationRequested()) {
        VEK_TRACE_INFO(m_state->tracer) << "ppl timeout task " << m_state.get() << " cancelled after "
                                        << m_state->milliseconds;
    } else {
        VEK_TRACE_INFO(m_state->tracer) << "ppl timeout task " << m_state.get() << ": cancelled timer";
    }
}

}  // namespace wirehub::tasks
