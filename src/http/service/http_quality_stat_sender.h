#pragma once

#include <vek/implements.h>
#include <vek/telemetry.h>
#include <vek/thread_pool.h>
#include <wirehub/http_statistics.h>

#include "vek/object/services.h"

namespace wirehub::http_client {

/// Hands statistics to the host's telemetry client or, in a host without one, to its statistics service on a pool
/// thread. The way is chosen at construction.
class HttpQualityStatSender final : public vek::Implements<IHttpQualityStatSender> {
public:
    explicit HttpQualityStatSender(vek::IServiceLocator* locator);
    ~HttpQualityStatSender() override;

    vek::result_t SendHttpErrorInfoStat(const HttpErrorInfo& info) override;

private:
    const vek::ServiceLocatorHolder m_services;
    vek::objptr_t<vek::ITelemetryClient> m_telemetry;
    vek::objptr_t<vek::IThreadPool> m_pool;
};

}  // namespace wirehub::http_client
