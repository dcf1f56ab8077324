#pragma once

#include <filesystem>

#include "host/feature_flags.h"
#include "host/https_error_log.h"
#include "host/loaded_module.h"
#include "host/service_locator.h"
#include "host/thread_pool.h"
#include "host/timer_service.h"
#include "host/tracer.h"
#include "host/trusted_time.h"
#include "vek/error/check.h"

namespace wirehub::host {

/// lib/libwirehub.so, beside the folder of the running program.
std::filesystem::path DefaultModulePath();

struct HostOptions {
    std::filesystem::path modulePath = DefaultModulePath();

    /// What "%Data%" stands for. Without it there is no key-value storage.
    std::filesystem::path dataDir;

    /// The finest level that is traced; by default none is.
    vek::TraceLevel traceLevel{};
    TraceSink traceSink = TraceToStandardError;
};

/// The reference host: it loads the module and gives it working services.
/// Release the module's objects before the host goes, or the module stays loaded.
class Host {
public:
    explicit Host(const HostOptions& options = {});
    ~Host();

    /// Makes an object of the module and gives its interface `I`, or throws with the module's result.
    template <class I>
    vek::objptr_t<I> Create(vek::clsid_t classId) const {
        vek::objptr_t<I> object;
        VEK_CHECK_RESULT(TryCreate(classId, object), "Cannot create class ", vek::trace::Hex(classId, 8));
        return object;
    }

    template <class I>
    vek::result_t TryCreate(vek::clsid_t classId, vek::objptr_t<I>& object) const {
        return vek::ReceiveInterface(
            object, [&](void** out) { return m_module.CreateInstance(Locator(), classId, I::IID, out); });
    }

    /// Lets go of every service and waits for the host's threads. Nothing can be created afterwards.
    void Shutdown();

    ServiceLocator* Locator() const noexcept { return m_locator.get(); }
    FeatureFlags& Flags() const noexcept { return *m_flags; }
    TrustedTime& Time() const noexcept { return *m_time; }
    HttpsErrorLog& CertificateErrors() const noexcept { return *m_certificateErrors; }
    const LoadedModule& Module() const noexcept { return m_module; }

private:
    LoadedModule m_module;
    const vek::objptr_t<ServiceLocator> m_locator = vek::MakeObject<ServiceLocator>();
    const vek::objptr_t<FeatureFlags> m_flags = vek::MakeObject<FeatureFlags>();
    const vek::objptr_t<TrustedTime> m_time = vek::MakeObject<TrustedTime>();
    const vek::objptr_t<HttpsErrorLog> m_certificateErrors = vek::MakeObject<HttpsErrorLog>();
    const vek::objptr_t<ThreadPoolFactory> m_threadPools = vek::MakeObject<ThreadPoolFactory>();
    const vek::objptr_t<TimerService> m_timers = vek::MakeObject<TimerService>();
};

}  // namespace wirehub::host
