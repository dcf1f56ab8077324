#pragma once

#include <vek/allocator.h>
#include <vek/object.h>

#include <atomic>
#include <tuple>

namespace vek {

/// Counts the objects alive in this binary. The module may be unloaded only while its count is 0.
class LiveObjectCounter {
public:
    static void Increment() noexcept { s_count.fetch_add(1, std::memory_order_relaxed); }
    static void Decrement() noexcept { s_count.fetch_sub(1, std::memory_order_release); }
    static std::uint32_t Value() noexcept { return s_count.load(std::memory_order_acquire); }

private:
    static inline std::atomic<std::uint32_t> s_count{0};
};

namespace detail {

/// The reference count of an object, and the knowledge of where its memory goes back to.
class CountedObject {
public:
    CountedObject(const CountedObject&) = delete;
    CountedObject& operator=(const CountedObject&) = delete;

    template <class T, class... Args>
    static objptr_t<T> Make(const AllocatorRef& allocator, Args&&... args) {
        static_assert(alignof(T) <= alignof(std::max_align_t));
        void* block = AllocateOrThrow(sizeof(T), allocator);
        LiveObjectCounter::Increment();
        try {
            T* object = new (block) T(std::forward<Args>(args)...);
            static_cast<CountedObject*>(object)->m_origin = allocator;
            return objptr_t<T>::adopt(object);
        } catch (...) {
            allocator.Deallocate(block);
            LiveObjectCounter::Decrement();
            throw;
        }
    }

    /// Adds a reference unless the last one is already gone, for those who know the object without owning it.
    bool TryAddRef() noexcept {
        std::uint32_t count = m_references.load(std::memory_order_relaxed);
        while (count != 0 && !m_references.compare_exchange_weak(count, count + 1, std::memory_order_relaxed)) {
        }
        return count != 0;
    }

protected:
    CountedObject() noexcept = default;
    virtual ~CountedObject() = default;

    std::uint32_t IncrementCount() noexcept { return m_references.fetch_add(1, std::memory_order_relaxed) + 1; }

    std::uint32_t DecrementCount() noexcept {
        const std::uint32_t count = m_references.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (count == 0)
            Destroy();
        return count;
    }

private:
    [[gnu::noinline]] void Destroy() noexcept {
        {
            const AllocatorRef origin = m_origin;
            void* block = dynamic_cast<void*>(this);
            this->~CountedObject();
            origin.Deallocate(block);
        }
        LiveObjectCounter::Decrement();
    }

    AllocatorRef m_origin;
    std::atomic<std::uint32_t> m_references{1};
};

/// `object` as the interface `iid`, when that is `I` or one that `I` extends.
template <class I>
void* MatchInterface(I* object, iid_t iid) noexcept {
    if (iid == I::IID)
        return object;
    if constexpr (std::is_same_v<I, IObject>)
        return nullptr;
    else
        return MatchInterface<typename I::Extends>(object, iid);
}

}  // namespace detail

/// The base of every counted object: it supplies the IObject operations for the listed interfaces and for those they
/// extend. Objects are made with MakeObject, never with `new` or on the stack, and a destructor takes no new reference.
template <class... Interfaces>
class Implements : public Interfaces..., public detail::CountedObject {
public:
    std::uint32_t AddRef() noexcept final { return IncrementCount(); }
    std::uint32_t Release() noexcept final { return DecrementCount(); }

    result_t QueryInterface(iid_t iid, void** out) noexcept override {
        if (!out)
            return kInvalidArgument;
        // Each interface in turn, until one matches; *out is null when none does.
        const bool found = (((*out = detail::MatchInterface<Interfaces>(this, iid)) != nullptr) || ...);
        if (!found)
            return kInterfaceNotSupported;
        AddRef();
        return kOk;
    }

    /// The object's identity: its first interface.
    IObject* AsObject() noexcept { return static_cast<std::tuple_element_t<0, std::tuple<Interfaces...>>*>(this); }
};

/// The base of an object that is never allocated: it lives as long as its scope and takes no part in counting.
template <class I, std::uint32_t NominalCount = 10>
class UncountedObject : public I {
public:
    std::uint32_t AddRef() noexcept final { return NominalCount; }
    std::uint32_t Release() noexcept final { return NominalCount; }

    result_t QueryInterface(iid_t iid, void** out) noexcept final {
        *out = detail::MatchInterface<I>(this, iid);
        return *out ? kOk : kInterfaceNotSupported;
    }
};

/// Makes an object in the memory of `allocator`. Throws std::bad_alloc, or what the constructor throws.
template <class T, class... Args>
objptr_t<T> MakeObjectIn(const AllocatorRef& allocator, Args&&... args) {
    return detail::CountedObject::Make<T>(allocator, std::forward<Args>(args)...);
}

/// Makes an object on the process heap.
template <class T, class... Args>
objptr_t<T> MakeObject(Args&&... args) {
    return MakeObjectIn<T>({}, std::forward<Args>(args)...);
}

}  // namespace vek
