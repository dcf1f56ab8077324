#include "vek/system/shared_library.h"

#include "vek/error/exception.h"
#include "vek/text/utf.h"

namespace vek {

SharedLibrary SharedLibrary::Load(wstring_view_t path) {
    SharedLibrary library;
    OsResult error{};
    library.m_handle.reset(platform::OpenLibrary(text::Utf16ToUtf8(path).c_str(), error));
    if (library)
        return library;

    exception failure("Can't load module");
    failure.AddProperty("vek.moduleName", wstring_t(path));
    failure.SetOsResult(error);
    throw failure;
}

void* SharedLibrary::GetSymbol(const char* name) const {
    if (void* symbol = m_handle ? platform::FindSymbol(m_handle.get(), name) : nullptr)
        return symbol;

    exception failure("Can't get symbol");
    failure.AddProperty("vek.symbolName", string_t(name));
    failure.SetOsResult(OsResult::kSymbolNotFound);
    throw failure;
}

result_t system::GetModuleFileName(const void* address, wstring_t& path) {
    const auto module = platform::FindModuleOf(address);
    return module ? text::ConvertUtf8ToUtf16(module->path, path) : kModuleNotFound;
}

}  // namespace vek
