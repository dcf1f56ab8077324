#pragma once

#include <coroutine>
#include <exception>
#include <optional>
#include <utility>

#include "tasks/frame_cache.h"

namespace wirehub::tasks {

template <class T>
class Async;

namespace detail {

/// Takes a coroutine's frame from the thread's cache.
struct CachedFrame {
    static void* operator new(std::size_t size) { return FrameCache::Allocate(size); }
    static void operator delete(void* frame, std::size_t size) noexcept { FrameCache::Free(frame, size); }
};

struct PromiseBase : CachedFrame {
    struct ResumeCaller : std::suspend_always {
        std::coroutine_handle<> await_suspend(std::coroutine_handle<>) const noexcept { return caller; }

        std::coroutine_handle<> caller;
    };

    std::suspend_always initial_suspend() const noexcept { return {}; }
    ResumeCaller final_suspend() const noexcept { return {{}, caller}; }
    void unhandled_exception() noexcept { failure = std::current_exception(); }

    std::coroutine_handle<> caller = std::noop_coroutine();
    std::exception_ptr failure;
};

template <class T>
struct Promise : PromiseBase {
    Async<T> get_return_object() noexcept { return Async<T>(*this); }
    void return_value(T result) { value.emplace(std::move(result)); }

    std::optional<T> value;
};

template <>
struct Promise<void> : PromiseBase {
    Async<void> get_return_object() noexcept;
    void return_void() const noexcept {}
};

}  // namespace detail

/// An asynchronous step, written as a coroutine. It starts when it is awaited, and gives its value or throws.
///
/// A chain of steps lives on one scheduler's thread from start to end, so it needs no lock, and a step that has nothing
/// to wait for costs no more than a call. Reference parameters are safe when the step is awaited in the expression that
/// makes it. tasks/task.h leads from steps to pplx tasks and back.
///
/// g++ 12 miscompiles a `co_await` in an arm of `?:`, `&&` or `||`, and destroys aggregates and capturing lambdas
/// twice when they are temporaries of an awaited call: give such values a name first.
template <class T = void>
class [[nodiscard]] Async {
public:
    using promise_type = detail::Promise<T>;

    explicit Async(promise_type& promise) noexcept : m_step(Handle::from_promise(promise)) {}
    Async(Async&& other) noexcept : m_step(std::exchange(other.m_step, {})) {}

    ~Async() {
        if (m_step)
            m_step.destroy();
    }

    bool await_ready() const noexcept { return false; }

    // A step that ends at once returns here, so a loop of such steps does not grow the stack at any optimisation level.
    bool await_suspend(std::coroutine_handle<> caller) const noexcept {
        m_step.resume();
        m_step.promise().caller = caller;
        return !m_step.done();
    }

    T await_resume() const {
        if (m_step.promise().failure)
            std::rethrow_exception(m_step.promise().failure);
        if constexpr (!std::is_void_v<T>)
            return std::move(*m_step.promise().value);
    }

private:
    using Handle = std::coroutine_handle<promise_type>;

    Handle m_step;
};

inline Async<void> detail::Promise<void>::get_return_object() noexcept {
    return Async<void>(*this);
}

/// The head of a chain of steps: a coroutine that starts when it is called and frees itself at its end.
/// Nobody is left to hear of an exception, so it catches its own.
struct Detached {
    struct promise_type : detail::CachedFrame {
        Detached get_return_object() const noexcept { return {}; }
        std::suspend_never initial_suspend() const noexcept { return {}; }
        std::suspend_never final_suspend() const noexcept { return {}; }
        void return_void() const noexcept {}
        void unhandled_exception() const noexcept {}
    };
};

}  // namespace wirehub::tasks
