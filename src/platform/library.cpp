/*
 * Loads shared libraries and finds which mapped module holds a given address. For the latter,
 * FindModuleOf hands a ModuleSearch to the loader's iteration, VisitModule fills it at the module
 * that matches, and FindBuildId reads that module's notes. The result is copied into strings at
 * the end.
 */
#include "platform/library.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <span>

namespace platform {
namespace {

// `address` goes in, the rest comes out. `name` and `buildId` only point into memory of the loader
// and the module.
struct ModuleSearch {
    std::uintptr_t address = 0;
    const char* name = nullptr;
    std::uintptr_t base = 0;
    std::string_view buildId;
};

std::string_view FindBuildId(const char* notes, std::size_t size) noexcept {
    // Rounds up to a multiple of four, as name and content are padded: 5 becomes 8, 4 stays 4.
    const auto padded = [](std::size_t length) { return (length + 3) & ~std::size_t{3}; };
    for (std::size_t offset = 0; offset + sizeof(Elf64_Nhdr) <= size;) {
        const auto* note = reinterpret_cast<const Elf64_Nhdr*>(notes + offset);
        // With a 12-byte header, a 4-byte name and 20 bytes of content, a note at 0 has its
        // content at 16 and the next note at 36.
        const std::size_t content = offset + sizeof(Elf64_Nhdr) + padded(note->n_namesz);
        offset = content + padded(note->n_descsz);
        if (note->n_type == NT_GNU_BUILD_ID && offset <= size)
            return {notes + content, note->n_descsz};
    }
    return {};
}

int VisitModule(dl_phdr_info* module, std::size_t, void* context) noexcept {
    auto& search = *static_cast<ModuleSearch*>(context);
    const std::span segments(module->dlpi_phdr, module->dlpi_phnum);
    const bool contains = std::ranges::any_of(segments, [&](const Elf64_Phdr& segment) {
        // Unsigned arithmetic tests both ends at once: an address below the segment wraps to a
        // huge value, which is not less than the size.
        return segment.p_type == PT_LOAD && search.address - module->dlpi_addr - segment.p_vaddr < segment.p_memsz;
    });
    if (!contains)
        return 0;

    search.name = module->dlpi_name;
    search.base = module->dlpi_addr;
    for (const Elf64_Phdr& segment : segments) {
        if (segment.p_type == PT_NOTE && search.buildId.empty())
            search.buildId =
                FindBuildId(reinterpret_cast<const char*>(module->dlpi_addr + segment.p_vaddr), segment.p_memsz);
    }
    // A nonzero value ends the iteration and becomes the result of dl_iterate_phdr, which tells
    // FindModuleOf that the search succeeded.
    return 1;
}

}  // namespace

void* OpenLibrary(const char* path, OsError& error) noexcept {
    void* library = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    // dlopen gives no error number, so the file's existence decides: a path that exists but does
    // not load counts as a bad image.
    error = library                     ? OsError::kSuccess
            : ::access(path, F_OK) == 0 ? OsError::kBadImageFormat
                                        : OsError::kModuleNotFound;
    return library;
}

void CloseLibrary(void* library) noexcept {
    ::dlclose(library);
}

void* FindSymbol(void* library, const char* name) noexcept {
    return ::dlsym(library, name);
}

std::optional<MappedModule> FindModuleOf(const void* address) {
    ModuleSearch search{.address = reinterpret_cast<std::uintptr_t>(address)};
    if (::dl_iterate_phdr(VisitModule, &search) == 0)
        return std::nullopt;

    // The loader knows no name for the program itself.
    std::error_code ignored;
    std::string path = *search.name ? search.name : std::filesystem::read_symlink("/proc/self/exe", ignored).native();
    return MappedModule{std::move(path), search.base, std::string(search.buildId)};
}

}  // namespace platform
