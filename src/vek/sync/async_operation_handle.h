#pragma once

#include <vek/cancellation.h>
#include <vek/implements.h>
#include <vek/request_controller.h>

#include "vek/sync/event.h"

namespace vek {

/// The caller's handle of an operation that watches a token and says when it has ended. TimedWait answers kFalse.
class AsyncOperationHandle final : public Implements<IRequestController> {
public:
    /// `owner` is kept alive as long as the handle.
    explicit AsyncOperationHandle(objptr_t<IObject> owner = nullptr) : m_owner(std::move(owner)) {}

    result_t Wait() override { return m_ended.Wait(); }
    result_t TimedWait(std::uint32_t milliseconds) override { return m_ended.Wait(milliseconds); }

    result_t Cancel() override {
        m_cancellation.RequestCancel();
        return kOk;
    }

    CancellationToken GetToken() const noexcept { return m_cancellation.GetToken(); }
    void SetEnded() { m_ended.Set(); }

private:
    const objptr_t<IObject> m_owner;
    Event m_ended;
    const CancellationSource m_cancellation;
};

}  // namespace vek
