#pragma once

#include <vek/containers.h>
#include <vek/tracer.h>

#include <map>
#include <memory>
#include <mutex>

#include "vek/sync/event.h"

namespace wirehub::proxy {

/// The resolution of one target that is under way.
struct ProxyRequest {
    ProxyRequest(vek::ITracer* tracer, const vek::wstring_t& key);
    ~ProxyRequest();

    const vek::objptr_t<vek::ITracer> tracer;
    const vek::wstring_t key;
    vek::Event done;
};

/// Lets the first caller for a target resolve it while later ones wait. Safe from any thread.
class ProxyRequestRegistry {
public:
    explicit ProxyRequestRegistry(vek::ITracer* tracer) : m_tracer(tracer) {}

private:
    friend class ProxyRequestGuard;

    const vek::objptr_t<vek::ITracer> m_tracer;
    std::mutex m_mutex;
    std::map<vek::wstring_t, std::shared_ptr<ProxyRequest>> m_requests;
};

/// One caller's place in the registry. When the leader's guard goes, every waiter wakes.
class ProxyRequestGuard {
public:
    ProxyRequestGuard(ProxyRequestRegistry& registry, const vek::wstring_t& key);
    ProxyRequestGuard(const ProxyRequestGuard&) = delete;
    ProxyRequestGuard& operator=(const ProxyRequestGuard&) = delete;
    ~ProxyRequestGuard();

    bool IsLeader() const noexcept { return m_leader; }

    /// For a waiter: kOk once the leader is done, kFalse when the time has run out.
    vek::result_t WaitForLeader(std::uint32_t milliseconds) const { return m_request->done.Wait(milliseconds); }

private:
    ProxyRequestRegistry& m_registry;
    std::shared_ptr<ProxyRequest> m_request;
    bool m_leader = false;
};

}  // namespace wirehub::proxy
