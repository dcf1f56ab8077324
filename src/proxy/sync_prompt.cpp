#include "proxy/sync_prompt.h"

#include "proxy/proxy_records.h"
#include "proxy/trace_tags.h"
#include "vek/error/guard.h"

namespace wirehub::proxy {
namespace {

class PromptTaskController final : public vek::Implements<IPromptTaskController> {
public:
    PromptTaskController(vek::ITracer* tracer, const void* task) : m_tracer(tracer) {
        VEK_TRACE_DEBUG(m_tracer) << kProviderTag << "Prompt task controller " << this << " for " << task;
    }

    ~PromptTaskController() override {
        VEK_TRACE_DEBUG(m_tracer) << kProviderTag << "~Prompt task controller " << this;
    }

    vek::result_t Cancel() override {
        VEK_TRACE_INFO(m_tracer) << kProviderTag << "Cancel prompt task";
        m_cancelled = true;
        return vek::kOk;
    }

    bool IsCancelled() const noexcept { return m_cancelled; }

private:
    const vek::objptr_t<vek::ITracer> m_tracer;
    std::atomic<bool> m_cancelled = false;
};

class SyncPromptTask final : public vek::Implements<vek::IThreadPoolTask> {
public:
    SyncPromptTask(vek::ITracer* tracer, IProxyAuthenticationCallback* prompt, CredentialVault vault,
                   const ProxySettings& proxy, IProxyAuthenticationCompletion* completion)
        : m_tracer(tracer), m_prompt(prompt), m_vault(std::move(vault)), m_proxy(proxy), m_completion(completion) {
        m_proxy.type = proxy_type::HTTP;
    }

    ~SyncPromptTask() override { VEK_TRACE_DEBUG(m_tracer) << kProviderTag << "Detach task " << this; }

    vek::objptr_t<IPromptTaskController> Controller() const { return m_controller; }

    bool Run() override {
        VEK_TRACE_INFO(m_tracer) << kProviderTag << "Run sync PromptAuthentication for " << m_proxy;
        const vek::result_t result = vek::Guard(m_tracer, kProviderTag, [this] { return Ask(); });
        if (vek::Failed(result))
            m_completion->CompleteError(result);
        else
            m_completion->CompleteSuccess(m_proxy);
        return true;
    }

private:
    vek::result_t Ask() {
        const vek::result_t result =
            m_controller->IsCancelled() ? vek::kOperationCancelled : m_prompt->PromptAuthentication(0, m_proxy);
        if (vek::Failed(result)) {
            VEK_TRACE_INFO(m_tracer) << kProviderTag << "<- CompleteError " << vek::trace::ResultCodeText{result};
            return result;
        }
        if (!m_vault.HasUserName(m_proxy.credentials)) {
            VEK_TRACE_INFO(m_tracer) << kProviderTag << "<- CompleteError (usename was not provided) " << m_proxy;
            return vek::kNotFound;
        }
        VEK_TRACE_INFO(m_tracer) << kProviderTag << "<- CompleteSuccess " << m_proxy;
        return vek::kOk;
    }

    const vek::objptr_t<vek::ITracer> m_tracer;
    const vek::objptr_t<IProxyAuthenticationCallback> m_prompt;
    const CredentialVault m_vault;
    ProxySettings m_proxy;
    const vek::objptr_t<IProxyAuthenticationCompletion> m_completion;
    const vek::objptr_t<PromptTaskController> m_controller =
        vek::MakeObject<PromptTaskController>(m_tracer.get(), this);
};

}  // namespace

ProxyAuthSyncToAsyncConverter::ProxyAuthSyncToAsyncConverter(vek::ITracer* tracer, IProxyAuthenticationCallback* prompt,
                                                             CredentialVault vault, vek::IThreadPool* pool)
    : m_tracer(tracer), m_prompt(prompt), m_vault(std::move(vault)), m_pool(pool) {
    VEK_TRACE_DEBUG(m_tracer) << kProviderTag << "ProxyAuthSyncToAsyncConverter " << this;
}

ProxyAuthSyncToAsyncConverter::~ProxyAuthSyncToAsyncConverter() {
    VEK_TRACE_DEBUG(m_tracer) << kProviderTag << " ~ProxyAuthSyncToAsyncConverter " << this;
}

vek::result_t ProxyAuthSyncToAsyncConverter::PromptAuthentication(std::uint32_t, const ProxySettings& proxy,
                                                                  IProxyAuthenticationCompletion* completion,
                                                                  IPromptTaskController** controller) {
    const auto task = vek::MakeObject<SyncPromptTask>(m_tracer.get(), m_prompt.get(), m_vault, proxy, completion);
    if (const vek::result_t result = m_pool->AddTask(task.get(), nullptr); vek::Failed(result)) {
        VEK_TRACE_ERROR(m_tracer) << kProviderTag << "Failed to add threadpool task "
                                  << vek::trace::ResultCodeText{result};
        return result;
    }
    *controller = task->Controller().detach();
    return vek::kOk;
}

}  // namespace wirehub::proxy
