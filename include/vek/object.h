#pragma once

#include <vek/result.h>

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace vek {

/// Names an interface.
using iid_t = std::uint32_t;

/// Names an implementation class.
using clsid_t = std::uint32_t;

/// The root of every interface. Its three operations may be called from any thread.
///
/// Throughout the interfaces, a pointer passed in is borrowed for the call (the callee adds a reference to keep it),
/// and a pointer passed out carries one reference that the caller owns.
struct IObject {
    static constexpr iid_t IID = 0;

    /// Returns the new count.
    virtual std::uint32_t AddRef() noexcept = 0;

    /// Returns the new count. At 0 the object is destroyed, on the calling thread.
    virtual std::uint32_t Release() noexcept = 0;

    /// Gives another interface of the same object, or kInterfaceNotSupported.
    virtual result_t QueryInterface(iid_t iid, void** out) noexcept = 0;

protected:
    ~IObject() = default;
};

/// The base through which an interface states its id and the interface whose slots come before its own.
///
/// An interface that is only handed over, never asked for by QueryInterface, has no id of its own: it derives from
/// IObject directly and names it as `Extends`, and QueryInterface finds it only as IObject, by id 0.
template <iid_t Id, class Parent = IObject>
struct Interface : Parent {
    static constexpr iid_t IID = Id;
    using Extends = Parent;
};

/// Owns one reference to a counted object.
template <class T>
class objptr_t {
public:
    objptr_t() noexcept = default;
    objptr_t(std::nullptr_t) noexcept {}

    /// Adds a reference.
    objptr_t(T* object) noexcept : m_object(object) {
        if (m_object)
            m_object->AddRef();
    }

    objptr_t(const objptr_t& other) noexcept : objptr_t(other.m_object) {}
    objptr_t(objptr_t&& other) noexcept : m_object(other.detach()) {}

    template <class U>
    requires std::convertible_to<U*, T*> objptr_t(objptr_t<U> other)
    noexcept : m_object(other.detach()) {}

    ~objptr_t() { reset(); }

    objptr_t& operator=(objptr_t other) noexcept {
        swap(other);
        return *this;
    }

    /// Takes over a reference that the caller owns.
    static objptr_t adopt(T* object) noexcept {
        objptr_t owner;
        owner.m_object = object;
        return owner;
    }

    /// Hands the reference to the caller.
    [[nodiscard]] T* detach() noexcept { return std::exchange(m_object, nullptr); }

    void reset() noexcept {
        if (T* object = detach())
            object->Release();
    }

    /// Lets go of the object and exposes the pointer as an out parameter.
    T** put() noexcept {
        reset();
        return &m_object;
    }

    void swap(objptr_t& other) noexcept { std::swap(m_object, other.m_object); }

    T* get() const noexcept { return m_object; }
    // The analyzer cannot follow the count and takes the release of a copy for the last one.
    T* operator->() const noexcept { return m_object; }  // NOLINT(clang-analyzer-unix.Malloc)
    T& operator*() const noexcept { return *m_object; }
    explicit operator bool() const noexcept { return m_object != nullptr; }

    friend bool operator==(const objptr_t& left, const T* right) noexcept { return left.m_object == right; }
    bool operator==(const objptr_t&) const noexcept = default;

private:
    T* m_object = nullptr;
};

/// Calls `source` with an untyped out parameter and gives `out` what it delivered, or null when it failed.
template <class I, std::invocable<void**> Source>
result_t ReceiveInterface(objptr_t<I>& out, Source source) {
    void* object = nullptr;
    const result_t result = source(&object);
    out = objptr_t<I>::adopt(Succeeded(result) ? static_cast<I*>(object) : nullptr);
    return result;
}

/// The interface `I` of `object`; null when the object is null or does not offer it.
template <class I, class T>
objptr_t<I> TryQueryInterface(T* object) noexcept {
    objptr_t<I> found;
    if (object)
        ReceiveInterface(found, [object](void** out) { return object->QueryInterface(I::IID, out); });
    return found;
}

}  // namespace vek
