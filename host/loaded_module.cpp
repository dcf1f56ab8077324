/*
 * Maps a module with dlopen, binds its three exports and makes objects through them. The
 * constructor binds all three or throws, so the other methods call the pointers without testing
 * them.
 */
#include "host/loaded_module.h"

#include <dlfcn.h>

#include "vek/error/check.h"
#include "vek/scope_exit.h"

namespace wirehub::host {
namespace {

template <class Function>
void Bind(Function*& function, void* handle, const char* name) {
    function = reinterpret_cast<Function*>(::dlsym(handle, name));
    VEK_REQUIRE(function, vek::kSymbolNotFound, name);
}

}  // namespace

// RTLD_NOW makes an unresolved function fail here and not at its first call. RTLD_LOCAL keeps the
// module's symbols out of the lookups of libraries loaded later.
LoadedModule::LoadedModule(const std::filesystem::path& path)
    : m_handle(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    VEK_REQUIRE(m_handle, vek::kModuleNotFound, ::dlerror());
    // The destructor does not run for a constructor that throws, so this closes the handle when an
    // export is missing.
    vek::ScopeExit unload([this] { ::dlclose(m_handle); });
    Bind(m_getObjectFactory, m_handle, "vekGetObjectFactory");
    Bind(m_createObject, m_handle, "vekCreateObject");
    Bind(m_canUnloadModule, m_handle, "vekCanUnloadModule");
    unload.Dismiss();
}

LoadedModule::~LoadedModule() {
    if (CanUnload())
        ::dlclose(m_handle);
}

vek::result_t LoadedModule::CreateInstance(vek::IServiceLocator* locator, vek::clsid_t classId, vek::iid_t iid,
                                           void** out) const {
    vek::objptr_t<vek::IObjectFactory> factory;
    vek::result_t result = GetObjectFactory(locator, classId, factory.put());
    // Only kNotImplemented leads on to the second export. Any other failure is final and goes to
    // the caller.
    if (result != vek::kNotImplemented)
        return vek::Failed(result) ? result : factory->CreateInstance(locator, iid, out);

    vek::objptr_t<vek::IObject> object;
    result = CreateObject(classId, {.locator = locator}, object.put());
    return vek::Failed(result) ? result : object->QueryInterface(iid, out);
}

}  // namespace wirehub::host
