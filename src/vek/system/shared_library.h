#pragma once

#include <vek/containers.h>

#include "platform/library.h"
#include "platform/unique_handle.h"

namespace vek {

/// Keeps a shared library loaded.
class SharedLibrary {
public:
    /// Throws "Can't load module".
    static SharedLibrary Load(wstring_view_t path);

    /// Throws "Can't get symbol".
    void* GetSymbol(const char* name) const;

    explicit operator bool() const noexcept { return m_handle != nullptr; }

private:
    platform::UniqueHandle<void, platform::CloseLibrary> m_handle;
};

namespace system {

/// The path of the program or library that contains `address`.
result_t GetModuleFileName(const void* address, wstring_t& path);

}  // namespace system
}  // namespace vek
