#pragma once

#include <vek/cancellation.h>

#include <thread>

#include "vek/security/impersonation.h"

namespace vek {

/// A thread that is asked to stop, and joined, when its owner goes. It acts as the process, whoever started it.
class thread {
public:
    thread() = default;

    /// `body` takes a CancellationToken and is expected to watch it.
    template <std::invocable<CancellationToken> Body>
    explicit thread(Body body)
        : m_stop(CancellationToken()), m_thread([body = std::move(body), token = m_stop.GetToken()]() mutable {
              security::RevertExecutionContextImpesonation();
              body(std::move(token));
          }) {}

    thread(thread&&) noexcept = default;
    ~thread() { Stop(); }

    thread& operator=(thread&& other) noexcept {
        Stop();
        m_stop = std::move(other.m_stop);
        m_thread = std::move(other.m_thread);
        return *this;
    }

    void request_stop() const noexcept { m_stop.RequestCancel(); }
    void join() { m_thread.join(); }
    void detach() { m_thread.detach(); }
    bool joinable() const noexcept { return m_thread.joinable(); }
    std::thread::id get_id() const noexcept { return m_thread.get_id(); }

private:
    void Stop() noexcept {
        if (joinable()) {
            request_stop();
            join();
        }
    }

    CancellationSource m_stop;
    std::thread m_thread;
};

}  // namespace vek
