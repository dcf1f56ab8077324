#include "proxy/async_provider.h"

#include "proxy/proxy_records.h"
#include "proxy/trace_tags.h"
#include "tasks/host_thread_pool.h"
#include "tasks/task.h"
#include "vek/error/guard.h"
#include "vek/network/mask_url.h"
#include "vek/text/utf.h"
#include "vek/trace/prefixed_tracer.h"

namespace wirehub::proxy {
namespace {

using proxy_settings_provider::EncryptedProxyCredentials;
using vek::network::MaskUrl;

constexpr std::uint32_t kDefaultResolveTimeoutMs = 30'000;

/// The outcome of an operation: the first one given counts. Once any call has returned, the continuations are queued,
/// so a provider that has cancelled its operations may stop its thread.
template <class T>
class Outcome {
public:
    pplx::task<T> GetTask(const tasks::TaskScheduler& scheduler) const { return pplx::task<T>(m_event, scheduler); }

    void Set(T value) {
        const std::lock_guard lock(m_mutex);
        if (!std::exchange(m_given, true))
            m_event.set(std::move(value));
    }

    void Fail(std::exception_ptr error) {
        const std::lock_guard lock(m_mutex);
        if (!std::exchange(m_given, true))
            m_event.set_exception(std::move(error));
    }

    void Fail(vek::result_t result) { Fail(std::make_exception_ptr(vek::ResultCodeException(result))); }

private:
    std::mutex m_mutex;
    pplx::task_completion_event<T> m_event;
    bool m_given = false;
};

/// Ties an operation's handle to the caller's token and to the provider's life. Its continuation owns it.
class CancellableRequest {
public:
    CancellableRequest(vek::ITracer* tracer, const char* name, vek::CancellationToken caller,
                       vek::CancellationToken provider, std::function<void()> onCancel)
        : m_tracer(tracer), m_name(name), m_onCancel(std::move(onCancel)) {
        VEK_TRACE_INFO(m_tracer) << m_name << ' ' << this;
        m_byCaller.emplace(std::move(caller), [this] { Cancel(); });
        m_byProvider.emplace(std::move(provider), [this] { Cancel(); });
    }

    ~CancellableRequest() { VEK_TRACE_INFO(m_tracer) << '~' << m_name << ' ' << this; }

    void SetHandle(const vek::objptr_t<vek::IRequestController>& handle) {
        std::unique_lock lock(m_mutex);
        m_handle = handle;
        if (!m_cancelled || !handle)
            return;
        lock.unlock();
        VEK_TRACE_INFO(m_tracer) << m_name << ' ' << this << " cancelled";
        handle->Cancel();
    }

private:
    void Cancel() noexcept {
        std::unique_lock lock(m_mutex);
        m_cancelled = true;
        const auto handle = std::move(m_handle);
        lock.unlock();
        if (handle)
            handle->Cancel();
        vek::Guard(m_tracer, m_onCancel);
    }

    const vek::objptr_t<vek::ITracer> m_tracer;
    const char* const m_name;
    const std::function<void()> m_onCancel;
    std::mutex m_mutex;
    vek::objptr_t<vek::IRequestController> m_handle;
    bool m_cancelled = false;
    std::optional<vek::CancellationCallback> m_byCaller;
    std::optional<vek::CancellationCallback> m_byProvider;
};

class PendingProxyResolveTask final : public vek::Implements<vek::IThreadPoolTask>, public Outcome<ProxyList> {
public:
    PendingProxyResolveTask(vek::ITracer* tracer, IProxySettingsProvider& provider, vek::string_view_t url,
                            std::uint32_t typeMask, std::uint32_t timeoutMs)
        : m_tracer(tracer),
          m_provider(&provider),
          m_url(vek::text::ToWide(url)),
          m_typeMask(typeMask),
          m_timeoutMs(timeoutMs) {
        VEK_TRACE_INFO(m_tracer) << "PendingProxyResolveTask " << this;
    }

    ~PendingProxyResolveTask() override { VEK_TRACE_INFO(m_tracer) << "~PendingProxyResolveTask " << this; }

    bool Run() override {
        try {
            ProxyList proxies;
            const vek::result_t result = m_provider->ResolveProxy(m_url, m_typeMask, m_timeoutMs, proxies);
            if (vek::Failed(result))
                VEK_TRACE_WARNING(m_tracer)
                    << "PendingProxyResolveTask " << this << " result " << vek::trace::ResultCodeText{result};
            VEK_TRACE_INFO(m_tracer) << "PendingProxyResolveTask " << this << " Proxy for '" << MaskUrl(m_url)
                                     << "' resolved " << proxies;
            Set(std::move(proxies));
        } catch (...) {
            Fail(std::current_exception());
        }
        return true;
    }

    void Cancel() {
        VEK_TRACE_INFO(m_tracer) << "PendingProxyResolveTask " << this << " cancelled";
        Fail(vek::kOperationCancelled);
    }

    void TraceEnd() const { VEK_TRACE_INFO(m_tracer) << "Proxyresolve task end for " << MaskUrl(m_url); }

private:
    const vek::objptr_t<vek::ITracer> m_tracer;
    const vek::objptr_t<IProxySettingsProvider> m_provider;
    const vek::wstring_t m_url;
    const std::uint32_t m_typeMask;
    const std::uint32_t m_timeoutMs;
};

class PromptCompletion final : public vek::Implements<IProxyAuthenticationCompletion>, public Outcome<ProxySettings> {
public:
    vek::result_t CompleteSuccess(const ProxySettings& proxy) override {
        return vek::Guard(vek::NullTracer(), [&] { Set(proxy); });
    }

    vek::result_t CompleteError(vek::result_t result) override {
        return vek::Guard(vek::NullTracer(), [&] { Fail(result); });
    }
};

}  // namespace

PplxProxySettingsProvider::PplxProxySettingsProvider(vek::IServiceLocator* locator)
    : m_services(locator),
      m_tracer(vek::MakePrefixedTracer(m_services.Tracer(), "aproxysp")),
      m_thread(tasks::CreateIoContextThreadPool(locator, "proxysp")) {
    VEK_TRACE_INFO(m_tracer) << "PplxProxySettingsProvider " << this;
    VEK_CHECK_RESULT(vek::GetInterface(locator, m_provider), "Cant get wirehub::IProxySettingsProvider");
    m_pool.emplace(tasks::CreateThreadPoolFromLocator(locator));
}

PplxProxySettingsProvider::~PplxProxySettingsProvider() {
    VEK_TRACE_INFO(m_tracer) << "~PplxProxySettingsProvider " << this << " {";
    m_lifetime.RequestCancel();
    m_pool.reset();
    m_thread.reset();
    VEK_TRACE_INFO(m_tracer) << "~PplxProxySettingsProvider " << this << " }";
}

template <class Start>
auto PplxProxySettingsProvider::GuardTask(Start start) const -> decltype(start()) {
    try {
        return start();
    } catch (...) {
        return tasks::TaskFromResultCode<typename decltype(start())::result_type>(
            vek::ManageException(m_services.Tracer(), kAsyncProviderTag), Scheduler());
    }
}

pplx::task<ProxyList> PplxProxySettingsProvider::ResolveProxy(vek::string_view_t url, std::uint32_t typeMask,
                                                              vek::CancellationToken token) {
    return ResolveProxy(url, typeMask, std::move(token), kDefaultResolveTimeoutMs, 0);
}

pplx::task<ProxyList> PplxProxySettingsProvider::ResolveProxy(vek::string_view_t url, std::uint32_t typeMask,
                                                              vek::CancellationToken token, std::uint32_t timeoutMs,
                                                              std::uint32_t) {
    VEK_TRACE_INFO(m_tracer) << "Proxyresolve task start for " << MaskUrl(url);
    return GuardTask([&] {
        const auto pending =
            vek::MakeObject<PendingProxyResolveTask>(m_tracer.get(), *m_provider, url, typeMask, timeoutMs);
        const auto request = std::make_shared<CancellableRequest>(
            m_tracer.get(), "ProxySettingsRequest", token, m_lifetime.GetToken(), [pending] { pending->Cancel(); });

        vek::objptr_t<vek::IRequestController> handle;
        VEK_CHECK_RESULT(m_pool->AddTask(pending.get(), handle.put()));
        request->SetHandle(handle);

        const auto finish = [pending, request](const pplx::task<ProxyList>& resolved) {
            pending->TraceEnd();
            return resolved.get();
        };
        return pending->GetTask(Scheduler()).then(finish, Scheduler());
    });
}

pplx::task<EncryptedProxyCredentials> PplxProxySettingsProvider::GetProxyAuthentication(const ProxySettings& proxy,
                                                                                        vek::CancellationToken token) {
    const auto reduce = [](const ProxySettings& answer) {
        return EncryptedProxyCredentials{answer.credentials.encryptedUserName, answer.credentials.encryptedPassword};
    };
    return GuardTask([&] { return GetProxyAuthentication2(proxy, token).then(reduce, Scheduler()); });
}

pplx::task<ProxySettings> PplxProxySettingsProvider::GetProxyAuthentication2(const ProxySettings& proxy,
                                                                             vek::CancellationToken token) {
    return GuardTask([&] {
        const auto completion = vek::MakeObject<PromptCompletion>();
        const auto request =
            std::make_shared<CancellableRequest>(m_tracer.get(), "ProxyAuthRequest", token, m_lifetime.GetToken(),
                                                 [completion] { completion->Fail(vek::kOperationCancelled); });

        vek::objptr_t<vek::IRequestController> handle;
        VEK_CHECK_RESULT(m_provider->GetProxyAuthenticationAsync(proxy, completion.get(), handle.put()));
        request->SetHandle(handle);

        const auto finish = [request](const pplx::task<ProxySettings>& answer) { return answer.get(); };
        return completion->GetTask(Scheduler()).then(finish, Scheduler());
    });
}

void PplxProxySettingsProvider::UpdateProxy(vek::string_view_t url, const ProxySettings& proxy, vek::result_t outcome) {
    m_provider->UpdateProxy2(vek::text::ToWide(url), proxy, outcome);
}

void PplxProxySettingsProvider::InvalidateCache() {
    vek::query_interface_cast<IProxySettingsCacheControl>(m_provider.get())->InvalidateCache();
}

}  // namespace wirehub::proxy
