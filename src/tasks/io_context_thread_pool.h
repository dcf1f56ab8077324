#pragma once

#include <vek/containers.h>
#include <vek/service_locator.h>

#include "tasks/scheduler.h"

namespace wirehub::tasks {

/// One named thread that runs one I/O context. Destruction lets the thread finish the work that is ready and joins
/// it; waits that are still pending are never completed, so owners cancel theirs first.
class IoContextThreadPool final : public vek::Implements<vek::IObject> {
public:
    IoContextThreadPool(vek::ITracer* tracer, vek::string_view_t threadName);
    ~IoContextThreadPool() override;

    Scheduler& GetScheduler() const noexcept { return *m_scheduler; }

private:
    const vek::objptr_t<vek::ITracer> m_tracer;
    const vek::objptr_t<Scheduler> m_scheduler;
    const vek::string_t m_name;
    std::thread m_thread;
};

/// A pool that traces to the locator's tracer, when there is one.
vek::objptr_t<IoContextThreadPool> CreateIoContextThreadPool(vek::IServiceLocator* locator,
                                                             vek::string_view_t threadName);

}  // namespace wirehub::tasks
