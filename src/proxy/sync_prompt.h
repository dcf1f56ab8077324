#pragma once

#include <vek/implements.h>
#include <vek/thread_pool.h>
#include <wirehub/proxy_prompt.h>

#include "proxy/credential_vault.h"

namespace wirehub::proxy {

/// Runs the host's blocking prompt on a pool thread. Cancelling stops only a prompt that is not showing yet.
class ProxyAuthSyncToAsyncConverter final : public vek::Implements<IProxyAuthenticationAsyncCallback> {
public:
    ProxyAuthSyncToAsyncConverter(vek::ITracer* tracer, IProxyAuthenticationCallback* prompt, CredentialVault vault,
                                  vek::IThreadPool* pool);
    ~ProxyAuthSyncToAsyncConverter() override;

    vek::result_t PromptAuthentication(std::uint32_t flags, const ProxySettings& proxy,
                                       IProxyAuthenticationCompletion* completion,
                                       IPromptTaskController** controller) override;

private:
    const vek::objptr_t<vek::ITracer> m_tracer;
    const vek::objptr_t<IProxyAuthenticationCallback> m_prompt;
    const CredentialVault m_vault;
    const vek::objptr_t<vek::IThreadPool> m_pool;
};

}  // namespace wirehub::proxy
