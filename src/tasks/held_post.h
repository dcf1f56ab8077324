#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "tasks/scheduler.h"
#include "tasks/work_queue.h"

namespace wirehub::tasks {

/// The held work of a shared object, which gives it to a scheduler's thread from any thread without allocating. Given
/// again while it is on its way, it arrives once; it holds the object until it has arrived. `Self` derives from this
/// and has `void Arrive() noexcept`.
template <class Self>
class SharedHeldWork : public HeldWork {
public:
    void GiveTo(std::shared_ptr<Self> self, const Scheduler& scheduler) noexcept {
        if (m_given.exchange(true))
            return;
        m_whileGiven = std::move(self);
        scheduler.Give(*this);
    }

private:
    void Run() noexcept final {
        const std::shared_ptr<Self> self = std::move(m_whileGiven);
        m_given = false;
        self->Arrive();
    }

    void Drop() noexcept final { const std::shared_ptr<Self> self = std::move(m_whileGiven); }

    std::atomic<bool> m_given = false;
    std::shared_ptr<Self> m_whileGiven;
};

/// A call of a member of a counted object on a scheduler's thread, given from any thread without allocating: for a
/// cancellation callback or a release, which may not fail. Given again while it is on its way, it runs once; it holds
/// the object until it has run.
template <class Self, void (Self::*Call)() noexcept>
class HeldCall final : public HeldWork {
public:
    explicit HeldCall(Self& self) noexcept : m_self(self) {}

    void GiveTo(const Scheduler& scheduler) noexcept {
        if (m_given.exchange(true))
            return;
        m_self.AddRef();
        scheduler.Give(*this);
    }

private:
    void Run() noexcept override {
        m_given = false;
        (m_self.*Call)();
        m_self.Release();
    }

    void Drop() noexcept override { m_self.Release(); }

    Self& m_self;
    std::atomic<bool> m_given = false;
};

/// Work that is made ahead, so that giving it to a scheduler's thread later cannot fail: for a cancellation callback,
/// which may neither throw nor lose its work. Given again while it is on its way, it runs once. It stays alive on its
/// way, whoever lets go of it meanwhile. Safe from any thread.
class HeldPost {
public:
    explicit HeldPost(std::function<void()> work) : m_state(std::make_shared<State>(std::move(work))) {}

    void GiveTo(const Scheduler& scheduler) const noexcept { m_state->GiveTo(m_state, scheduler); }

private:
    struct State final : SharedHeldWork<State> {
        explicit State(std::function<void()> work) noexcept : work(std::move(work)) {}
        void Arrive() noexcept { work(); }

        const std::function<void()> work;
    };

    std::shared_ptr<State> m_state;
};

}  // namespace wirehub::tasks
