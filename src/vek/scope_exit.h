#pragma once

#include <utility>

namespace vek {

/// Calls a function when the scope is left, however it is left.
template <class Function>
class [[nodiscard]] ScopeExit {
public:
    explicit ScopeExit(Function function) noexcept : m_function(std::move(function)) {}
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

    ~ScopeExit() {
        if (m_armed)
            m_function();
    }

    void Dismiss() noexcept { m_armed = false; }

private:
    Function m_function;
    bool m_armed = true;
};

}  // namespace vek
