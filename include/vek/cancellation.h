#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace vek {

/// What a source and its tokens share.
class CancellationState {
public:
    CancellationState() = default;

    /// A state that is cancelled along with `parent`.
    explicit CancellationState(std::shared_ptr<CancellationState> parent) : m_parent(std::move(parent)) {
        if (m_parent)
            m_link.emplace(m_parent->StopToken(), Canceller{m_source});
    }

    /// Runs the registered callbacks on this thread, outside any lock. Returns false when it was cancelled before.
    bool RequestCancel() noexcept { return Canceller{m_source}(); }
    bool IsCancellationRequested() const noexcept { return m_source.stop_requested(); }
    std::stop_token StopToken() const noexcept { return m_source.get_token(); }

private:
    struct Canceller {
        // Works on a copy, because a callback may drop the last reference to the state.
        bool operator()() const noexcept { return std::stop_source(source).request_stop(); }

        std::stop_source source;
    };

    std::stop_source m_source;
    std::shared_ptr<CancellationState> m_parent;
    std::optional<std::stop_callback<Canceller>> m_link;
};

/// The listening side of a cancellation; safe from any thread. An empty token is never cancelled.
class CancellationToken {
public:
    CancellationToken() noexcept = default;

    bool IsCancellationRequested() const noexcept { return m_state && m_state->IsCancellationRequested(); }

private:
    friend class CancellationCallback;
    friend class CancellationSource;

    explicit CancellationToken(std::shared_ptr<CancellationState> state) noexcept : m_state(std::move(state)) {}

    std::shared_ptr<CancellationState> m_state;
};

/// The cancelling side; safe from any thread. Copies share one state.
class CancellationSource {
public:
    /// A new source, which is also cancelled when `parent` is.
    explicit CancellationSource(const CancellationToken& parent = {})
        : m_state(std::make_shared<CancellationState>(parent.m_state)) {}

    CancellationToken GetToken() const noexcept { return CancellationToken(m_state); }
    bool IsCancellationRequested() const noexcept { return m_state && m_state->IsCancellationRequested(); }
    bool RequestCancel() const noexcept { return m_state && m_state->RequestCancel(); }

private:
    std::shared_ptr<CancellationState> m_state;
};

/// Calls a function when a token is cancelled: on the cancelling thread, or at once when that has already happened.
/// The function must not throw. Destruction unregisters it, and waits when it is running on another thread.
class CancellationCallback {
public:
    CancellationCallback(CancellationToken token, std::function<void()> function)
        : m_state(std::move(token.m_state)),
          m_registration(m_state ? m_state->StopToken() : std::stop_token(), std::move(function)) {}

private:
    std::shared_ptr<CancellationState> m_state;
    std::stop_callback<std::function<void()>> m_registration;
};

}  // namespace vek
