#pragma once

#include <vek/memory_cryptor.h>
#include <vek/service_locator.h>
#include <vek/thread_pool.h>
#include <wirehub/http_client_factory.h>

#include "tasks/scheduler.h"

namespace wirehub::http_client {

/// What an engine factory lends to each of its clients.
struct ClientEnvironment {
    /// Keeps the threads behind `scheduler` and `callbackPool` running, so it is released last.
    vek::objptr_t<IHttpClientFactory3> factory;

    vek::objptr_t<vek::IServiceLocator> locator;
    vek::objptr_t<vek::ITracer> tracer;
    vek::objptr_t<tasks::Scheduler> scheduler;
    vek::objptr_t<vek::IThreadPool> callbackPool;
    vek::objptr_t<vek::IMemoryCryptor> memoryCryptor;  ///< May be null.
    HttpClientFactorySettings settings;
};

}  // namespace wirehub::http_client
