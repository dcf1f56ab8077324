#pragma once

#include <vek/date_time.h>
#include <vek/object.h>

namespace wirehub {

/// The time by which certificates are judged, for hosts that know better than the system's clock.
/// Optional; called from any thread.
struct ITrustedTimeProvider : vek::Interface<0x9c74fd57> {
    /// After a failure the system's time is used.
    virtual vek::result_t GetTrustedTime(vek::datetime::DateTime& time) = 0;
};

}  // namespace wirehub
