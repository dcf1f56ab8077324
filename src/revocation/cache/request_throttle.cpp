/*
 * Decides whether a URL may be asked again about a certificate, by comparing the time since the
 * last recorded access with a configurable timeout. IsItPossibleToMakeRequestTo only reads the
 * recorded times and UpdateRequestInfo only writes them, so a caller has to record its requests
 * for the throttle to take effect. The times live in one in-memory map under m_mutex, so a new
 * object lets each first request through.
 */
#include "revocation/cache/request_throttle.h"

#include "features/http_features.h"
#include "revocation/trace_tag.h"
#include "vek/datetime/date_time.h"
#include "vek/text/parse_number.h"
#include "vek/trace/trace.h"

namespace wirehub::revocation {
namespace {

using std::chrono::seconds;

// Applies when the feature is empty or not a number; the two bounds below apply to a configured
// value.
constexpr seconds kDefaultRepeatTimeout{300};
constexpr seconds kShortestRepeatTimeout{30};
constexpr seconds kLongestRepeatTimeout{86400};

}  // namespace

// With a timeout of 300 and a last access at 12:00:00, 12:04:59 gives 299 and is refused, while
// 12:05:00 is allowed. A `now` earlier than the last access gives a negative difference and is
// refused too.
bool RequestThrottle::IsItPossibleToMakeRequestTo(vek::string_view_t url, vek::bytes_view_t id,
                                                  vek::datetime::DateTime now) {
    std::unique_lock lock(m_mutex);
    const auto found = m_lastAccessTimes.find(Key(url, vek::AsText(id)));
    if (found == m_lastAccessTimes.end())
        return true;
    const vek::datetime::DateTime last = found->second;
    // The time has been copied out, so the feature lookup and the tracing below do not hold up
    // other threads.
    lock.unlock();

    const seconds timeout = RepeatTimeout();
    const auto elapsed = std::chrono::duration_cast<seconds>(now - last);
    const bool possible = elapsed >= timeout;
    VEK_TRACE_INFO(m_services.Tracer()) << kHttpClientTag
                                        << "IsItPossibleToMakeRequestToImpl : " << (possible ? "true" : "false")
                                        << " (currentTime " << now << "; lastTime " << last << " : diff "
                                        << elapsed.count() << " sec; RevokeCheckRepeatTimeoutSec " << timeout.count()
                                        << ")";
    return possible;
}

void RequestThrottle::UpdateRequestInfo(vek::string_view_t url, vek::bytes_view_t id, vek::datetime::DateTime time) {
    const std::lock_guard lock(m_mutex);
    m_lastAccessTimes[Key(url, vek::AsText(id))] = time;
}

// Asks for the feature on each call instead of keeping the number.
seconds RequestThrottle::RepeatTimeout() const {
    vek::ITracer* tracer = m_services.Tracer();
    const vek::string_t text =
        features::GetFeatureValue(m_services.Locator(), tracer, features::kRevokeCheckRepeatTimeoutSeconds);
    if (text.empty())
        return kDefaultRepeatTimeout;
    const auto number = vek::text::ParseUInt32(text);
    if (!number) {
        VEK_TRACE_ERROR(tracer) << kHttpClientTag << "Cant convert feature value '" << text << "' to uint";
        return kDefaultRepeatTimeout;
    }
    const seconds wanted(number.value);
    // 10 becomes 30, 600 stays, and 100000 becomes 86400. A value of 0 becomes 30 as well, so it
    // does not switch the throttle off.
    const seconds allowed = std::clamp(wanted, kShortestRepeatTimeout, kLongestRepeatTimeout);
    if (wanted != allowed)
        VEK_TRACE_WARNING(tracer) << kHttpClientTag << (wanted > allowed ? " res > " : " res < ") << allowed.count();
    return allowed;
}

}  // namespace wirehub::revocation
