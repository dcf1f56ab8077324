/*
 * Routes the host's traces into a shared TraceLog, puts the counting allocator in the host's
 * locator, and checks for leftovers at the end.
 */
#include "support/test_host.h"

#include <iostream>
#include <span>

namespace wirehub::test {
namespace {

constexpr std::size_t kTracesShownOnFailure = 60;

host::HostOptions RecordingTo(const std::shared_ptr<TraceLog>& traces, host::HostOptions options) {
    const bool echo = std::getenv("WIREHUB_TEST_TRACE") != nullptr;
    // The sink shares ownership of the log, since the Host base is destroyed after the members and
    // may still trace then.
    options.traceSink = [traces, echo](vek::TraceLevel level, std::string_view text) {
        traces->Add(level, text);
        if (echo)
            host::TraceToStandardError(level, text);
    };
    return options;
}

}  // namespace

TestHost::TestHost(host::HostOptions options) : TestHost(std::move(options), std::make_shared<TraceLog>()) {}

// The base is built before m_traces, so the log is made beforehand and passed in; the sink takes
// its copy before the move.
TestHost::TestHost(host::HostOptions options, std::shared_ptr<TraceLog> traces)
    : Host(RecordingTo(traces, std::move(options))), m_traces(std::move(traces)) {
    Locator()->Register<vek::IAllocator>(m_allocator);
}

TestHost::~TestHost() {
    Shutdown();
    // Runs after Shutdown and before the check for failures, so that a leak also gets its traces
    // shown.
    EXPECT_TRUE(Eventually([this] { return Module().CanUnload() && m_allocator->LiveBlocks() == 0; }))
        << "objects of the module or " << m_allocator->LiveBlocks() << " blocks of the host's memory are left";

    if (testing::Test::HasFailure()) {
        const std::vector<std::string> texts = m_traces->Texts();
        // The minimum keeps last() within range: with 12 records it shows 12, with 200 the final
        // 60.
        for (const std::string& text : std::span(texts).last(std::min(texts.size(), kTracesShownOnFailure)))
            std::cerr << "trace: " << text << '\n';
    }
}

}  // namespace wirehub::test
