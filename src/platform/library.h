#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/os_error.h"

namespace platform {

/// Loads a shared library without adding its symbols to the process's own. Returns null and sets `error` on a failure.
void* OpenLibrary(const char* path, OsError& error) noexcept;
void CloseLibrary(void* library) noexcept;

/// Looks in the library and in those it depends on. Returns null when there is no such symbol.
void* FindSymbol(void* library, const char* name) noexcept;

/// A program or library that is mapped into the process.
struct MappedModule {
    std::string path;
    std::uintptr_t base = 0;
    std::string buildId;  ///< The bytes of the linker's note; empty when there is none.
};

std::optional<MappedModule> FindModuleOf(const void* address);

}  // namespace platform
