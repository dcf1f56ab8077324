#pragma once

#include <vek/tracer.h>
#include <wirehub/http_statistics.h>

#include "vek/system/stopwatch.h"
#include "vek/trace/tracer_ref.h"

namespace wirehub::http {

/// How long a request and each of its stages take. A stage that runs several times adds up. For one thread at a time.
class HttpRequestTimings {
public:
    enum Stage { kDnsResolve, kProxyConnect, kServerConnect, kRevocationCheck, kRequestTransfer, kStageCount };

    /// The tracer must outlive this object.
    explicit HttpRequestTimings(vek::TracerRef tracer) noexcept : m_tracer(tracer) {}
    explicit HttpRequestTimings(vek::ITracer* tracer) noexcept : m_tracer(tracer) {}

    void StartMeasurement(Stage stage) noexcept;

    /// Stopping a stage that is not running is traced as an error.
    void StopMeasurement(Stage stage) noexcept;
    bool IsRunning(Stage stage) const noexcept { return m_stages[stage].running.has_value(); }

    std::uint32_t ElapsedMilliseconds() const noexcept;
    void FillHttpErrorInfo(HttpErrorInfo& info) const noexcept;

private:
    struct Measurement {
        std::optional<vek::system::Stopwatch> running;
        std::optional<std::uint32_t> total;
    };

    const vek::TracerRef m_tracer;
    const vek::system::Stopwatch m_request;
    std::array<Measurement, kStageCount> m_stages;
};

}  // namespace wirehub::http
