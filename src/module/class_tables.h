#pragma once

#include <vek/module.h>

#include <span>

namespace wirehub {

/// A component's way to its factories. It answers kNotImplemented for a class that belongs to another.
using FactoryDispatcher = vek::result_t (*)(vek::IServiceLocator* locator, vek::clsid_t classId,
                                            vek::IObjectFactory** out);

/// A class that vekCreateObject makes in one step, on the process heap.
struct CreatableClass {
    vek::clsid_t classId;
    vek::objptr_t<vek::IObject> (*create)(const vek::CreationRecord& record);
};

/// In the order in which they are asked.
std::span<const FactoryDispatcher> FactoryDispatchers() noexcept;

std::span<const CreatableClass> CreatableClasses() noexcept;

}  // namespace wirehub
