#pragma once

#include <vek/implements.h>
#include <vek/module.h>

#include <span>

#include "vek/error/guard.h"

namespace vek {

inline constexpr const char* kConstructionFailure = "Exception during object construction: ";

/// Makes framework objects: those that live in the host's memory and take the locator as their first argument.
template <class T>
struct Object {
    /// A failure is traced and returned, and leaves `out` alone.
    template <class... Args>
    static result_t Create(IServiceLocator* locator, objptr_t<T>& out, Args&&... args) noexcept {
        objptr_t<IAllocator> allocator;
        if (const result_t result = GetInterface(locator, allocator); Failed(result))
            return result;
        return Guard(locator, kConstructionFailure,
                     [&] { out = MakeObjectIn<T>(allocator.get(), locator, std::forward<Args>(args)...); });
    }
};

/// The factory of the framework class `T`. Where `T` has a public `result_t Init()`, it runs after the constructor.
template <class T>
class ObjectFactory final : public Implements<IObjectFactory> {
public:
    static result_t Get(IServiceLocator* locator, IObjectFactory** out) noexcept {
        return Guard(locator, kConstructionFailure, [out] { *out = MakeObject<ObjectFactory>().detach(); });
    }

    result_t CreateInstance(IServiceLocator* locator, iid_t iid, void** out) override {
        objptr_t<T> object;
        result_t result = Object<T>::Create(locator, object);
        if constexpr (requires { object->Init(); }) {
            if (Succeeded(result))
                result = Guard(locator, kConstructionFailure, [&] { return object->Init(); });
        }
        return Failed(result) ? result : object->QueryInterface(iid, out);
    }
};

/// A row of a component's class table.
struct FactoryEntry {
    clsid_t classId;
    result_t (*getFactory)(IServiceLocator* locator, IObjectFactory** out);
};

/// The body of a component's GetObjectFactory: kNotImplemented and null for a class that is not in `table`.
inline result_t FindObjectFactory(std::span<const FactoryEntry> table, IServiceLocator* locator, clsid_t classId,
                                  IObjectFactory** out) {
    *out = nullptr;
    for (const FactoryEntry& entry : table) {
        if (entry.classId == classId)
            return entry.getFactory(locator, out);
    }
    return kNotImplemented;
}

}  // namespace vek
