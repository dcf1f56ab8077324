#include "proxy/detector.h"

#include <vek/memory_cryptor.h>

#include "proxy/trace_tags.h"
#include "vek/error/check.h"
#include "vek/error/guard.h"
#include "vek/network/mask_url.h"

namespace wirehub::proxy {
namespace {

using vek::network::MaskUrl;
using vek::trace::ResultCodeText;

constexpr std::uint32_t kWpadCheckPeriodMs = 3'600'000;

struct DetectionList {
    const ProxyList& proxies;
};

vek::trace::Stream& operator<<(vek::trace::Stream& stream, DetectionList list) noexcept {
    for (const ProxySettings& proxy : list.proxies)
        stream << "Proxy: (" << proxy.address << ": " << proxy.port << ')';
    return stream << (list.proxies.empty() ? "no proxy" : "");
}

}  // namespace

ProxyDetector::~ProxyDetector() {
    VEK_TRACE_DEBUG(Tracer()) << kDetectorTag << "~ProxyDetector started";
    if (m_engine)
        CancelAndWait();
    VEK_TRACE_DEBUG(Tracer()) << kDetectorTag << "CancelCurrentWork ended";
    m_pool.reset();
    VEK_TRACE_DEBUG(Tracer()) << kDetectorTag << "~ProxyDetector ended";
}

vek::result_t ProxyDetector::Init() {
    vek::result_t result = vek::Guard(Tracer(), kDetectorTag, [this] {
        // A login that the settings carry is encrypted as soon as it is read.
        ProxySystem system;
        system.readSettings =
            [vault = CredentialVault(Tracer(), vek::TryGetInterface<vek::IMemoryCryptor>(m_services.Locator()))] {
                return ReadInternetSettings(vault);
            };
        m_engine = vek::MakeObjectIn<ProxyDetectorImpl>(m_services.Allocator(), Tracer(), std::move(system));
    });
    if (vek::Failed(result)) {
        VEK_TRACE_ERROR(Tracer()) << kDetectorTag
                                  << "ProxyDetector: implementation is not available: " << ResultCodeText{result};
        return result;
    }
    result = CreatePool();
    if (vek::Failed(result))
        return result;
    result = m_impersonation.QueryFromLocator(m_services.Locator());
    if (vek::Failed(result))
        VEK_TRACE_NOTICE(Tracer()) << kDetectorTag
                                   << "ProxyDetector: FAIL to get user impersonator: " << ResultCodeText{result};
    result = vek::GetInterface(m_services.Locator(), m_timer);
    if (vek::Failed(result)) {
        VEK_TRACE_NOTICE(Tracer()) << kDetectorTag
                                   << "ProxyDetector: timer is not available: " << ResultCodeText{result};
        return vek::kOk;
    }
    result = RestartPeriodicCheck();
    if (vek::Failed(result))
        m_timer.reset();
    return result;
}

vek::result_t ProxyDetector::Detect(vek::wstring_view_t url, std::uint32_t typeMask, std::uint32_t timeoutMs,
                                    ProxyList& proxies) {
    VEK_TRACE_NOTICE(Tracer()) << kDetectorTag << "-> Detect proxy for " << MaskUrl(url) << ": timeout " << timeoutMs
                               << "ms ";
    VEK_RETURN_UNLESS(Tracer(), typeMask == proxy_type::HTTP, vek::kInvalidArgument);
    return vek::Guard(Tracer(), kDetectorTag, [&] { return RunDetection(url, timeoutMs, proxies); });
}

vek::result_t ProxyDetector::SetSettings(bool useIE, bool proxyForLocals, std::uint32_t flags) {
    return vek::Guard(Tracer(), kDetectorTag, [&] {
        const std::lock_guard lock(m_mutex);
        if (useIE != m_useIE || proxyForLocals != m_proxyForLocals)
            ResetSession();
        m_useIE = useIE;
        m_proxyForLocals = proxyForLocals;
        m_flags = flags;
        VEK_TRACE_NOTICE(Tracer()) << kDetectorTag << "ProxyDetector: settings: use IE - " << useIE
                                   << ", proxy for locals - " << proxyForLocals << " flags " << flags;
    });
}

vek::result_t ProxyDetector::InvalidateCache() {
    VEK_TRACE_NOTICE(Tracer()) << kDetectorTag << "-> Cache ivalidate started ";
    return vek::Guard(Tracer(), kDetectorTag, [this] {
        const std::lock_guard lock(m_mutex);
        ResetSession();
        VEK_TRACE_NOTICE(Tracer()) << kDetectorTag << "Cache has been invalidated";
    });
}

vek::result_t ProxyDetector::IsLocalAddress(vek::wstring_view_t host) {
    return vek::Guard(Tracer(), kDetectorTag,
                      [&] { return m_addressDetector.IsLocalAddress(host) ? vek::kOk : vek::kFalse; });
}

vek::result_t ProxyDetector::CreatePool() {
    vek::objptr_t<vek::IThreadPoolFactory> factory;
    vek::result_t result = vek::GetInterface(m_services.Locator(), factory);
    if (!factory) {
        VEK_TRACE_ERROR(Tracer()) << kDetectorTag
                                  << "ProxyDetector: thread pool factory is not available: " << ResultCodeText{result};
        return vek::kNotSupported;
    }
    vek::objptr_t<vek::IThreadPool> pool;
    result = factory->CreateThreadPool(kProxyPoolSettings, nullptr, pool.put());
    if (!pool) {
        VEK_TRACE_ERROR(Tracer()) << kDetectorTag
                                  << "ProxyDetector: thread pool is not available: " << ResultCodeText{result};
        return vek::kNotSupported;
    }
    m_pool.emplace(std::move(pool));
    return vek::kOk;
}

vek::result_t ProxyDetector::RunDetection(vek::wstring_view_t url, std::uint32_t timeoutMs, ProxyList& proxies) {
    std::unique_lock lock(m_mutex);
    const auto task = vek::MakeObject<ProxyDetectTask>(
        Tracer(), m_engine, m_impersonation, ProxyDetectTask::Query{vek::wstring_t(url), m_useIE, m_proxyForLocals});
    const bool useDirectOnError = m_flags & kUseDirectOnDetectionError;
    lock.unlock();

    vek::result_t result = vek::kOk;
    vek::objptr_t<vek::IRequestController> handle;
    if (timeoutMs == 0 || timeoutMs == vek::kInfinite) {
        task->Run();
    } else {
        result = m_pool->AddTask(task.get(), handle.put());
        if (vek::Failed(result))
            return result;
        result = handle->TimedWait(timeoutMs);
    }

    if (result == vek::kOk) {
        result = task->TakeResult(proxies);
    } else {
        VEK_TRACE_ERROR(Tracer()) << kDetectorTag << "Timeout waiting for detect " << MaskUrl(url) << ": " << timeoutMs
                                  << " ms";
        task->Cancel();
        handle->Cancel();
        if (useDirectOnError) {
            VEK_TRACE_WARNING(Tracer()) << kDetectorTag << "ignore error " << ResultCodeText{result}
                                        << ", using direct";
            result = vek::kOk;
        }
    }
    VEK_TRACE_DEBUG(Tracer()) << kDetectorTag << "Detected: " << DetectionList{proxies} << " result "
                              << ResultCodeText{result};
    return result;
}

vek::result_t ProxyDetector::RestartPeriodicCheck() {
    VEK_TRACE_DEBUG(Tracer()) << kDetectorTag << " RestartPeriodicCheck";
    vek::result_t result = m_pool->AddTask(m_engine.get());
    if (vek::Failed(result)) {
        VEK_TRACE_ERROR(Tracer()) << kDetectorTag << " couldnot add task: " << ResultCodeText{result};
    } else if (m_timer) {
        result = m_timer->StartPeriodicTask(m_engine.get(), kWpadCheckPeriodMs);
        if (vek::Failed(result))
            VEK_TRACE_ERROR(Tracer()) << kDetectorTag << " couldnot start periodic task: " << ResultCodeText{result};
    }
    return vek::Failed(result) ? result : vek::kOk;
}

void ProxyDetector::ResetSession() {
    m_engine->ResetSession();
    VEK_TRACE_DEBUG(Tracer()) << kDetectorTag << "ResetSession impl ended";
    if (m_timer)
        m_timer->StopPeriodicTask(m_engine.get());
    RestartPeriodicCheck();
    VEK_TRACE_DEBUG(Tracer()) << kDetectorTag << "ResetSession ended";
}

void ProxyDetector::CancelAndWait() {
    m_engine->CancelAllAndWait();
    VEK_TRACE_DEBUG(Tracer()) << kDetectorTag << "CancelAllAndWait ended";
    if (m_timer)
        m_timer->StopPeriodicTask(m_engine.get());
    VEK_TRACE_DEBUG(Tracer()) << kDetectorTag << "CancelAndWait ended";
}

}  // namespace wirehub::proxy
