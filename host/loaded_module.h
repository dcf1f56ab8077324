#pragma once

#include <vek/module.h>

#include <filesystem>

namespace wirehub::host {

/// A module mapped into the process, and its three exports.
class LoadedModule {
public:
    /// Throws when the file cannot be loaded or lacks an export.
    explicit LoadedModule(const std::filesystem::path& path);
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    /// Unloads the module, unless objects of it are still alive: their code then has to stay.
    ~LoadedModule();

    bool CanUnload() const { return m_canUnloadModule() == vek::kOk; }

    vek::result_t GetObjectFactory(vek::IServiceLocator* locator, vek::clsid_t classId,
                                   vek::IObjectFactory** out) const {
        return m_getObjectFactory(locator, classId, out);
    }

    vek::result_t CreateObject(vek::clsid_t classId, const vek::CreationRecord& record, vek::IObject** out) const {
        return m_createObject(classId, &record, out);
    }

    /// Makes an object of any class of the module, through whichever export serves it.
    vek::result_t CreateInstance(vek::IServiceLocator* locator, vek::clsid_t classId, vek::iid_t iid, void** out) const;

private:
    void* m_handle;
    decltype(&vekGetObjectFactory) m_getObjectFactory;
    decltype(&vekCreateObject) m_createObject;
    decltype(&vekCanUnloadModule) m_canUnloadModule;
};

}  // namespace wirehub::host
