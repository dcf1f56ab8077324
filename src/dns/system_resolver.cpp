/*
 * Runs blocking system lookups on a small thread pool, so that a caller can stop waiting when its
 * timeout ends. LookUp checks and prepares the name, queues a ResolveTask and waits; if the task
 * ended in time, Consume copies the results out. Otherwise the task lives on without its caller
 * and its destructor offers a successful answer to the hub. Init has to succeed before the first
 * LookUp, as it creates the pool.
 */
#include "dns/system_resolver.h"

#include <algorithm>

#include "vek/error/guard.h"
#include "vek/trace/joined.h"
#include "vek/trace/trace.h"

namespace wirehub::dns {
namespace {

using vek::result_t;
using vek::trace::ResultCodeText;

constexpr const char* kTag = "dnsresolver\t";
constexpr std::uint32_t kPoolThreads = 4;
constexpr std::uint32_t kShortestTimeoutMs = 50;

/// One lookup. An answer that its caller did not stay for goes to the subscribers when the task is destroyed, under the
/// name that the caller gave, which is the one that a cache knows.
template <class Direction>
class ResolveTask final : public vek::Implements<vek::IThreadPoolTask> {
public:
    using Name = typename Direction::Name;

    // Copies the name and keeps references to tracer and hub, because the task may outlive the
    // call that made it.
    ResolveTask(vek::ITracer* tracer, const Name& given, Name asked, DnsCacheQuery query, IResolverEvents* events)
        : m_tracer(tracer), m_given(given), m_name(std::move(asked)), m_query(query), m_events(events) {}

    ~ResolveTask() override {
        if (m_consumed || vek::Failed(m_result))
            return;
        // Destructors are noexcept by default, so an exception that left this one would end the
        // process; the guard turns it into a result.
        const result_t result = vek::Guard(
            m_tracer, [this] { return (*m_events.*Direction::kReportSuccess)(m_given, m_query, m_results); });
        if (vek::Failed(result))
            VEK_TRACE_ERROR(m_tracer) << "Failed to add results to cache: " << static_cast<std::int32_t>(result);
    }

    // Exceptions become result codes here, so none reaches the pool's thread. The members it
    // writes have no lock: a caller may read them only after a completed wait.
    bool Run() override {
        try {
            m_result = Direction::AskSystem(m_name, m_query, m_results);
        } catch (const std::bad_cast&) {
            m_result = vek::kUnspecifiedError;
        } catch (const std::bad_alloc&) {
            m_result = vek::kOutOfMemory;
        } catch (...) {
            m_result = vek::kUnexpected;
        }
        return vek::Succeeded(m_result);
    }

    /// Only for a caller that has seen the task end.
    result_t Consume(typename Direction::Results& results) {
        if (vek::Failed(m_result))
            return m_result;
        results.assign(m_results.begin(), m_results.end());
        // Set after the copy, so if copying throws, the answer still goes to the subscribers.
        m_consumed = true;
        // An empty answer is told apart by kFalse.
        return results.empty() ? vek::kFalse : m_result;
    }

private:
    const vek::objptr_t<vek::ITracer> m_tracer;
    const Name m_given;
    const Name m_name;  ///< What the system is asked for.
    const DnsCacheQuery m_query;
    const vek::objptr_t<IResolverEvents> m_events;
    typename Direction::Results m_results;
    result_t m_result = vek::kUnspecifiedError;  ///< Stays so when the pool drops the task.
    bool m_consumed = false;
};

}  // namespace

template <class Direction>
SystemResolver<Direction>::~SystemResolver() {
    // The pool is null if Init was not called or failed.
    if (m_pool)
        m_pool->Shutdown();
}

template <class Direction>
result_t SystemResolver<Direction>::Init() {
    vek::objptr_t<vek::IThreadPoolFactory> factory;
    if (const result_t result = GetInterface(m_services.Locator(), factory); vek::Failed(result)) {
        VEK_TRACE_ERROR(m_services.Tracer())
            << "Cannot get IThreadPoolFactory, res = " << static_cast<std::int32_t>(result);
        return result;
    }
    return factory->CreateThreadPool({.maxThreads = kPoolThreads}, nullptr, m_pool.put());
}

template <class Direction>
result_t SystemResolver<Direction>::LookUp(const typename Direction::Name& name,
                                           const typename Direction::Options* options,
                                           typename Direction::Results& results) {
    // A zero character would end the name early in the C string that the system gets: "a", zero,
    // "b" would be looked up as "a".
    if (name.empty() || std::ranges::find(name, 0) != name.end())
        return vek::kInvalidArgument;

    vek::ITracer* tracer = m_services.Tracer();
    return vek::Guard(tracer, [&] {
        // Prepare rewrites its argument in place, and the task needs the given name as well.
        auto asked = name;
        if (const result_t result = Direction::Prepare(asked); vek::Failed(result))
            return result;
        VEK_TRACE_INFO(tracer) << kTag << Direction::kOperation << asked;

        const auto task =
            vek::MakeObject<ResolveTask<Direction>>(tracer, name, asked, Direction::QueryOf(options), m_hub.get());
        result_t result = RunAndWait(task.get());
        // After a timeout the results must not be touched, since Run may still be writing them.
        if (vek::Succeeded(result))
            result = task->Consume(results);

        if (vek::Failed(result))
            VEK_TRACE_ERROR(tracer) << kTag << Direction::kOperation << asked << ": " << ResultCodeText{result};
        else
            VEK_TRACE_INFO(tracer) << kTag << Direction::kOperation << asked << ": "
                                   << vek::trace::Joined{results, ", "} << ": " << ResultCodeText{result};
        return result;
    });
}

template <class Direction>
result_t SystemResolver<Direction>::RunAndWait(vek::IThreadPoolTask* task) const {
    vek::objptr_t<vek::IRequestController> handle;
    if (const result_t result = m_pool->AddTask(task, handle.put()); vek::Failed(result))
        return result;
    // Read once, so that the test for zero and the wait use the same value even if the setting
    // changes in between.
    const std::uint32_t timeoutMs = m_timeoutMs;
    // Zero waits without a limit, and other values are raised to at least 50 ms: 20 becomes 50,
    // while 200 stays.
    const result_t result =
        timeoutMs == 0 ? handle->Wait() : handle->TimedWait(std::max(timeoutMs, kShortestTimeoutMs));
    // An unfinished wait becomes an error, which keeps LookUp from calling Consume.
    return result == vek::kFalse ? vek::kOperationTimeout : result;
}

// Null leaves the timeout as it is and still succeeds, unlike the overload for ResolverSettings. A
// new value applies to waits that start later.
template <class Direction>
result_t SystemResolver<Direction>::SetSettings(const std::uint32_t* timeoutMs) {
    if (timeoutMs)
        m_timeoutMs = *timeoutMs;
    return vek::kOk;
}

template <class Direction>
result_t SystemResolver<Direction>::SetSettings(const ResolverSettings* settings) {
    return settings ? SetSettings(&settings->timeoutMs) : vek::kInvalidArgument;
}

template <class Direction>
result_t SystemResolver<Direction>::GetSettings(ResolverSettings* settings) {
    if (!settings)
        return vek::kInvalidArgument;
    settings->timeoutMs = m_timeoutMs;
    return vek::kOk;
}

template <class Direction>
result_t SystemResolver<Direction>::Subscribe(IResolverEvents* subscriber) {
    // Adding to the list may throw, for instance when memory runs out, hence the guard.
    return vek::Guard(m_services.Tracer(), [&] { return m_hub->Subscribe(subscriber); });
}

// The member templates are defined in this file, so other files can link only to the directions
// instantiated here.
template class SystemResolver<Forward>;
template class SystemResolver<Reverse>;

}  // namespace wirehub::dns
