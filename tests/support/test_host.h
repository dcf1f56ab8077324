#pragma once

#include <memory>

#include "host/host.h"
#include "support/counting_allocator.h"
#include "support/expect.h"
#include "support/trace_log.h"

namespace wirehub::test {

/// The reference host with a recording tracer and a counting allocator. Declare it before the objects it makes.
///
/// When it goes, it fails the test if an object of the module or a block of the host's memory is left, and shows the
/// last traces of a failed test. With WIREHUB_TEST_TRACE set, every trace is shown as it is written.
class TestHost : public host::Host {
public:
    explicit TestHost(host::HostOptions options = {.traceLevel = vek::TraceLevel::kVerbose});
    ~TestHost();

    vek::ITracer* Tracer() const { return m_tracer.get(); }
    const TraceLog& Traces() const { return *m_traces; }
    CountingAllocator& Allocator() const { return *m_allocator; }

private:
    TestHost(host::HostOptions options, std::shared_ptr<TraceLog> traces);

    const std::shared_ptr<TraceLog> m_traces;
    const vek::objptr_t<vek::ITracer> m_tracer = vek::TryGetInterface<vek::ITracer>(Locator());
    const vek::objptr_t<CountingAllocator> m_allocator = vek::MakeObject<CountingAllocator>();
};

}  // namespace wirehub::test
