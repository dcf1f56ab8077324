#pragma once

#include <gssapi/gssapi_ext.h>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include "platform/unique_handle.h"
#include "sspi/package.h"
#include "sspi/status.h"

/// GSSAPI with owners for what it hands out. For this folder only.
namespace wirehub::sspi::gss {

/// Calls a function of the library, whose first parameter is always the minor status.
Status Call(auto function, auto... arguments) noexcept {
    Status status;
    status.major = function(&status.minor, arguments...);
    return status;
}

inline gss_buffer_desc View(vek::bytes_view_t bytes) noexcept {
    return {bytes.size(), const_cast<std::uint8_t*>(bytes.data())};
}

/// Bytes that the library has allocated.
struct Buffer : gss_buffer_desc {
    Buffer() noexcept : gss_buffer_desc{} {}
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer() { static_cast<void>(Call(gss_release_buffer, this)); }

    vek::bytes_view_t Bytes() const noexcept { return {static_cast<const std::uint8_t*>(value), length}; }

    /// Some packages count a terminator as part of a text.
    vek::string_view_t Text() const noexcept {
        const vek::string_view_t text = vek::AsText(Bytes());
        return text.ends_with('\0') ? text.substr(0, text.size() - 1) : text;
    }
};

inline void ReleaseName(gss_name_t name) noexcept {
    static_cast<void>(Call(gss_release_name, &name));
}

using Name = platform::UniqueHandle<gss_name_struct, ReleaseName>;

inline Status ImportName(vek::string_view_t text, gss_OID type, Name& name) noexcept {
    // A package would stop reading at the zero and so act on another name than the caller's.
    if (text.find('\0') != text.npos)
        return {GSS_S_BAD_NAME};
    gss_buffer_desc buffer = View(vek::AsBytes(text));
    gss_name_t imported = GSS_C_NO_NAME;
    const Status status = Call(gss_import_name, &buffer, type, &imported);
    name.reset(imported);
    return status;
}

/// gss-ntlmssp 1.2 loses a few kilobytes whenever it hashes a password, in frames that no suppression can name. While
/// this lives, LeakSanitizer overlooks them. Kerberos stays watched, and it takes the same paths through this folder.
struct [[maybe_unused]] NtlmLeaksExpected {
#ifdef __SANITIZE_ADDRESS__
    explicit NtlmLeaksExpected(Package package) {
        if (package != Package::kKerberos)
            disabler.emplace();
    }

    std::optional<__lsan::ScopedDisabler> disabler;
#else
    explicit NtlmLeaksExpected(Package) {}
#endif
};

gss_OID MechanismOf(Package package) noexcept;

}  // namespace wirehub::sspi::gss
