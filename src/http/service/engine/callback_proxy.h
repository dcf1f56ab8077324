#pragma once

#include <vek/object.h>

#include <mutex>

namespace wirehub::http_client {

/// Holds a callback of the host for the engine, which may keep the proxy longer than the host keeps the client.
/// Safe from any thread; a call that has begun ends on its own reference.
template <class I>
class CallbackProxy {
public:
    explicit CallbackProxy(vek::objptr_t<I> callback) noexcept : m_callback(std::move(callback)) {}

    /// Gives what `call` makes of the callback, or kNotFound once that has been let go.
    template <class Call>
    vek::result_t Forward(Call call) const {
        std::unique_lock lock(m_mutex);
        const vek::objptr_t<I> callback = m_callback;
        lock.unlock();
        return callback ? call(*callback) : vek::kNotFound;
    }

    void Detach() noexcept {
        vek::objptr_t<I> released;
        const std::lock_guard lock(m_mutex);
        released.swap(m_callback);
    }

private:
    mutable std::mutex m_mutex;
    vek::objptr_t<I> m_callback;
};

}  // namespace wirehub::http_client
