/*
 * Lets one caller per key lead while later ones share its request object and wait on its event.
 */
#include "proxy/request_registry.h"

#include "proxy/trace_tags.h"
#include "vek/trace/trace.h"

namespace wirehub::proxy {

ProxyRequest::ProxyRequest(vek::ITracer* tracer, const vek::wstring_t& key) : tracer(tracer), key(key) {
    VEK_TRACE_DEBUG(tracer) << kProviderTag << "ProxyRequest new " << key;
}

ProxyRequest::~ProxyRequest() {
    VEK_TRACE_DEBUG(tracer) << kProviderTag << "~ProxyRequest " << key;
}

ProxyRequestGuard::ProxyRequestGuard(ProxyRequestRegistry& registry, const vek::wstring_t& key) : m_registry(registry) {
    const std::lock_guard lock(registry.m_mutex);
    if (const auto pending = registry.m_requests.find(key); pending != registry.m_requests.end()) {
        // Shared ownership keeps the event alive for waiters after the registry has dropped the
        // request.
        m_request = pending->second;
        return;
    }
    m_request = std::make_shared<ProxyRequest>(registry.m_tracer.get(), key);
    registry.m_requests.emplace(key, m_request);
    m_leader = true;
}

ProxyRequestGuard::~ProxyRequestGuard() {
    if (!m_leader)
        return;
    const std::lock_guard lock(m_registry.m_mutex);
    // Erased before the event is set, under the same lock, so a newcomer starts a fresh request
    // instead of joining a finished one.
    m_registry.m_requests.erase(m_request->key);
    m_request->done.Set();
}

}  // namespace wirehub::proxy
