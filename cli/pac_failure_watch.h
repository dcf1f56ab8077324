#pragma once

#include <mutex>
#include <string>

#include "host/host.h"

namespace wirehub::cli {

/// Tells a PAC script that failed from one that answered DIRECT. The module goes direct after either and reports both
/// as a success; only its traces say that a script failed, and why. The watch reads them, and says it once on standard
/// error.
///
/// The host calls its sink from any thread; it must outlive the host.
class PacFailureWatch {
public:
    /// `pacUrl` names the script, if the command names one. `shownLevel` is the finest level of the traces that the
    /// user asked to see, which still go to standard error.
    PacFailureWatch(const std::string& pacUrl, vek::TraceLevel shownLevel);
    PacFailureWatch(const PacFailureWatch&) = delete;
    PacFailureWatch& operator=(const PacFailureWatch&) = delete;

    /// The host's options for traces: the user's level, or the errors that the watch reads where that is coarser.
    host::HostOptions HostOptions(host::HostOptions options = {});

    /// Whether a script has failed, so far.
    bool FellBack() const;

private:
    void Read(vek::TraceLevel level, std::string_view text);

    const bool m_scriptNamed;
    const vek::TraceLevel m_shownLevel;
    mutable std::mutex m_mutex;
    std::string m_reason;  ///< Why the last script failed, until detection gives up on it.
    bool m_fellBack = false;
};

}  // namespace wirehub::cli
