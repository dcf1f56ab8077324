#pragma once

#include <vek/implements.h>
#include <wirehub/trusted_time.h>

#include <chrono>
#include <mutex>
#include <optional>

namespace wirehub::host {

/// The system's time until it is told better. From then on it runs by itself, whatever is done to the system's clock.
class TrustedTime final : public vek::Implements<ITrustedTimeProvider> {
public:
    void Set(vek::datetime::DateTime now);

    vek::result_t GetTrustedTime(vek::datetime::DateTime& time) override;

private:
    std::mutex m_mutex;
    std::optional<vek::datetime::DateTime> m_told;
    std::chrono::steady_clock::time_point m_toldAt;
};

}  // namespace wirehub::host
