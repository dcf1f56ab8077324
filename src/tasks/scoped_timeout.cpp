#include "tasks/scoped_timeout.h"

#include "tasks/asio.h"
#include "vek/trace/trace.h"

// After tasks/asio.h.
#include <boost/asio/steady_timer.hpp>

namespace wirehub::tasks {

struct ScopedTimeout::State {
    static void Arm(const std::shared_ptr<State>& state) {
        state->timer.expires_at(*state->deadline);
        state->timer.async_wait([weak = std::weak_ptr(state)](const boost::system::error_code&) {
            if (const std::shared_ptr<State> alive = weak.lock())
                OnExpired(alive);
        });
        state->armed = true;
    }

    static void OnExpired(const std::shared_ptr<State>& state) {
        state->armed = false;
        if (state->deadline > state->timer.expiry())
            Arm(state);
        else if (state->deadline)
            state->Fire();
    }

    void Fire() const {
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
    std::optional<Clock::time_point> deadline;
    bool armed = false;
};

ScopedTimeout::ScopedTimeout(Scheduler& scheduler, const vek::CancellationSource& source, vek::ITracer* tracer,
                             TimeoutMs timeout, std::function<bool()> predicate) {
    if (!timeout)
        return;
    m_state = std::make_shared<State>(boost::asio::steady_timer(scheduler.GetIoContext()), source, tracer, *timeout,
                                      std::move(predicate));
    VEK_TRACE_INFO(tracer) << "ppl timeout task " << m_state.get() << " init " << static_cast<std::int64_t>(*timeout);
    Restart();
}

void ScopedTimeout::Restart() {
    if (!m_state)
        return;
    m_state->deadline = MakeDeadline(m_state->milliseconds);
    if (!m_state->armed)
        State::Arm(m_state);
}

void ScopedTimeout::Pause() noexcept {
    if (m_state)
        m_state->deadline.reset();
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
