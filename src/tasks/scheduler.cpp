#include "tasks/scheduler.h"

#include <vek/pplx.h>

#include <cstddef>
#include <new>
#include <utility>

#include "tasks/asio.h"
#include "tasks/timeout_queue.h"
#include "tasks/work_queue.h"
#include "vek/trace/trace.h"

namespace wirehub::tasks {
namespace {

/// Owns the I/O context, because tasks keep their scheduler for as long as they like.
///
/// Posted work waits in a queue of its own, not in the context's. The context's lock is taken at each look at the
/// sockets and around each handler, and a thread that finds it taken sleeps at once, until the thread that holds it
/// pays for waking it: with the pool's thread looking for work, a request in series put a thread to sleep on that lock
/// about once for every four posts. The queue's own lock is held only to add to it or to take it whole. The context
/// carries a post only to wake the thread when it has stopped looking.
struct IoContextAdapter final : pplx::scheduler_interface {
    static constexpr int kOneThread = 1;

    // The queue outlives the context, whose handlers may end time-outs as they go; its timer does not.
    ~IoContextAdapter() { timeouts.Close(); }

    void schedule(pplx::TaskProc_t procedure, void* argument) override {
        Give([procedure, argument] { procedure(argument); });
    }

    void Give(std::function<void()> work) {
        posted.Push(std::move(work));
        WakeIfIdle();
    }

    void Give(HeldWork& work) noexcept {
        posted.Push(work);
        WakeIfIdle();
    }

    void WakeIfIdle() noexcept {
        // Paired with the thread's stop of looking, and in the same order of writing first: either it sees this work
        // before it sleeps, or this sees that it has stopped looking.
        if (!looking.load() && !wakeUpQueued.exchange(true))
            boost::asio::post(context, WakeUp{this});
    }

    /// Room for the one wake-up that can wait in the context at a time. Once the work is queued, waking the thread
    /// must not fail for want of memory: the work would stay behind a flag that says that a wake-up is on its way.
    /// The context frees the room before it runs the wake-up, which alone clears that flag.
    class WakeUpRoom {
    public:
        /// Falls back on the heap only if the context's wrapper of the wake-up outgrows the room.
        void* Take(std::size_t size) {
            if (size > sizeof m_bytes || std::exchange(m_taken, true))
                return ::operator new(size);
            return m_bytes;
        }
        void Give(void* bytes) noexcept {
            if (bytes == m_bytes)
                m_taken = false;
            else
                ::operator delete(bytes);
        }

    private:
        alignas(std::max_align_t) std::byte m_bytes[256];
        bool m_taken = false;
    };

    template <class T>
    struct WakeUpAllocator {
        using value_type = T;

        explicit WakeUpAllocator(WakeUpRoom& room) noexcept : room(&room) {}
        template <class U>
        WakeUpAllocator(const WakeUpAllocator<U>& other) noexcept
            : room(other.room) {}  // NOLINT: implicit, as for every allocator

        T* allocate(std::size_t count) { return static_cast<T*>(room->Take(count * sizeof(T))); }
        void deallocate(T* bytes, std::size_t) noexcept { room->Give(bytes); }
        bool operator==(const WakeUpAllocator& other) const noexcept { return room == other.room; }

        WakeUpRoom* room;
    };

    struct WakeUp {
        using allocator_type = WakeUpAllocator<void>;
        allocator_type get_allocator() const noexcept { return allocator_type(adapter->wakeUpRoom); }

        void operator()() const {
            adapter->wakeUpQueued.store(false);
            adapter->posted.RunAll();
        }

        IoContextAdapter* adapter;
    };

    WakeUpRoom wakeUpRoom;
    TimeoutQueue timeouts{context};
    boost::asio::io_context context{kOneThread};
    /// Goes before the context, as the context's own queue does: what never ran may hold objects of the context.
    WorkQueue posted;
    std::atomic<bool> looking = false;
    std::atomic<bool> wakeUpQueued = false;
};

}  // namespace

Scheduler::Scheduler(vek::ITracer* tracer) : m_tracer(tracer), m_adapter(std::make_shared<IoContextAdapter>()) {
    VEK_TRACE_INFO(m_tracer) << "pplx\tScheduler " << this;
}

Scheduler::~Scheduler() {
    VEK_TRACE_INFO(m_tracer) << "pplx\t~Scheduler " << this;
}

boost::asio::io_context& Scheduler::GetIoContext() const noexcept {
    return static_cast<IoContextAdapter&>(*m_adapter).context;
}

TimeoutQueue& Scheduler::GetTimeouts() const noexcept {
    return static_cast<IoContextAdapter&>(*m_adapter).timeouts;
}

void Scheduler::Post(std::function<void()> work) const {
    static_cast<IoContextAdapter&>(*m_adapter).Give(std::move(work));
}

void Scheduler::Give(HeldWork& work) const noexcept {
    static_cast<IoContextAdapter&>(*m_adapter).Give(work);
}

bool GiveHeld(const TaskScheduler& scheduler, HeldWork& work) noexcept {
    auto* const adapter = dynamic_cast<IoContextAdapter*>(scheduler.get());
    if (adapter)
        adapter->Give(work);
    return adapter;
}

void Scheduler::SetLooking(bool looking) const noexcept {
    static_cast<IoContextAdapter&>(*m_adapter).looking.store(looking);
}

std::size_t Scheduler::RunHandedOver() const {
    return static_cast<IoContextAdapter&>(*m_adapter).posted.RunAll();
}

}  // namespace wirehub::tasks
