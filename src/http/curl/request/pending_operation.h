#pragma once

#include <vek/cancellation.h>
#include <vek/implements.h>
#include <vek/request_controller.h>

#include <atomic>
#include <functional>

namespace wirehub::http_client {

/// What a request is waiting for while it has no transfer: addresses, a login or a verdict.
///
/// The answer may come from any thread, before the call that asked for it has returned, twice, or never. The request
/// goes on exactly once: when it has called Await and there is an answer or a cancellation. What comes later is lost.
class PendingOperation {
public:
    /// Hands the request over. `resume` may run on another thread before this returns. Once `expiry` is cancelled the
    /// operation is too, and its answer is kOperationTimeout.
    void Await(const vek::CancellationToken& token, const vek::CancellationToken& expiry,
               std::function<void()> resume) {
        m_resume = std::move(resume);
        m_cancellation.emplace(token, [this] { Cancel(vek::kOperationCancelled); });
        m_expiry.emplace(expiry, [this] { Cancel(vek::kOperationTimeout); });
        Arrive();
    }

    /// For the step that goes on: lets go of the operation and gives its result.
    vek::result_t Close() noexcept {
        m_expiry.reset();
        m_cancellation.reset();
        m_handle.reset();
        return m_result;
    }

    /// For a request that ends before it awaits the operation: cancels it, and nothing waits for its answer.
    void Abandon() noexcept { Cancel(vek::kOperationCancelled); }

    /// Whether the answer is the end of the time that the operation had, and none of its own.
    bool HasExpired() const noexcept { return m_expired; }

    /// Where the call that starts the operation puts its handle, if it has one.
    vek::IRequestController** PutHandle() noexcept { return m_handle.put(); }

protected:
    ~PendingOperation() = default;

    /// `store` runs only for the first answer.
    template <std::invocable Store>
    void Answer(vek::result_t result, Store store) noexcept {
        if (m_answered.exchange(true))
            return;
        m_result = result;
        try {
            store();
        } catch (const std::bad_alloc&) {
            m_result = vek::kOutOfMemory;
        }
        Arrive();
    }

    void Answer(vek::result_t result) noexcept {
        Answer(result, [] {});
    }

private:
    void Cancel(vek::result_t reason) noexcept {
        if (m_handle && !m_answered)
            m_handle->Cancel();
        Answer(reason, [&] { m_expired = reason == vek::kOperationTimeout; });
    }

    void Arrive() noexcept {
        if (--m_missing == 0)
            std::exchange(m_resume, nullptr)();
    }

    std::atomic<int> m_missing = 2;  ///< The answer, and the call of Await.
    std::atomic<bool> m_answered = false;
    bool m_expired = false;
    vek::result_t m_result = vek::kOk;
    std::function<void()> m_resume;
    vek::objptr_t<vek::IRequestController> m_handle;
    std::optional<vek::CancellationCallback> m_cancellation;
    std::optional<vek::CancellationCallback> m_expiry;
};

}  // namespace wirehub::http_client
