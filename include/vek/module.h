#pragma once

#include <vek/object.h>
#include <vek/service_locator.h>

namespace vek {

/// Makes objects of one class. While the host holds a factory, its module cannot be unloaded.
struct IObjectFactory : Interface<0x80077a33> {
    /// Makes an object that takes its memory and services from `locator`, and gives its interface `iid`.
    virtual result_t CreateInstance(IServiceLocator* locator, iid_t iid, void** out) = 0;
};

/// The host service through which a module reaches the factories of any loaded module.
struct IObjectFactoryProvider : Interface<0x0ff1d94d> {
    virtual result_t GetObjectFactory(clsid_t classId, IObjectFactory** out) = 0;
};

/// Services that the caller of vekCreateObject offers ahead of the locator's.
struct ICreationContext : IObject {
    using Extends = IObject;

    virtual objptr_t<IObject> GetInterface(iid_t iid, std::uint32_t serviceKey) = 0;
};

/// What vekCreateObject is told about its caller.
struct CreationRecord {
    IServiceLocator* locator = nullptr;
    void* reserved[5] = {};
    ICreationContext* context = nullptr;  ///< Optional.
};

}  // namespace vek

/// The three exports of a module. They may be called from any thread.
extern "C" {

/// Gives the factory of a class, or kNotImplemented and null for a class that the module does not have.
vek::result_t vekGetObjectFactory(vek::IServiceLocator* locator, vek::clsid_t classId, vek::IObjectFactory** out);

/// Makes an object of a class that needs no factory, or gives kClassNotFound and leaves `out` alone.
vek::result_t vekCreateObject(vek::clsid_t classId, const vek::CreationRecord* record, vek::IObject** out);

/// Answers 1 while an object of the module is alive and 0 when it may be unloaded: a result code, not a boolean.
vek::result_t vekCanUnloadModule();
}
