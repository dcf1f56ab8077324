/*
 * Works out the path of the crypto module, starting from the folder of the binary that this code
 * is linked into. An ordinary config file there is read, decoded and expanded into a folder name,
 * and the module must then be an ordinary file in that folder. Without such a config file the
 * module's path is put together beside the binary.
 */
#include "crypto/module_path.h"

#include <cstdlib>
#include <optional>

#include "platform/file.h"
#include "platform/library.h"
#include "vek/error/os_result.h"
#include "vek/text/utf.h"

namespace wirehub::crypto {
namespace {

namespace fs = std::filesystem;
using platform::OsError;

constexpr const char* kModuleFileName = "crypto_ssl_1_1.so";
constexpr const char* kConfigFileName = "crypto_ssl.config";
constexpr std::uint64_t kMarkSize = 2;
constexpr std::uint64_t kLargestConfig = 65536;

fs::path GetOwnFolder() {
    // The address of a function in this binary tells the system which loaded module is meant,
    // whatever program hosts it.
    const auto module = platform::FindModuleOf(reinterpret_cast<const void*>(&GetOwnFolder));
    if (!module)
        throw LoaderError("Can't get crypto_ssl module path");
    return fs::path(module->path).parent_path();
}

/// kOk for an ordinary file, kFalse for a folder or a link, or why that cannot be told.
vek::result_t CheckOrdinaryFile(const fs::path& path) {
    std::error_code error;
    // symlink_status looks at the link itself, not at its target; that is why a link does not
    // count as a regular file.
    const fs::file_status status = fs::symlink_status(path, error);
    if (error)
        return vek::ErrorCodeToResult(error);
    return fs::is_regular_file(status) ? vek::kOk : vek::kFalse;
}

vek::wstring_t ReadConfigText(const fs::path& path) {
    platform::File file;
    if (file.Open(path.c_str(), platform::FileAccess::kRead, platform::FileDisposition::kOpenExisting) !=
        OsError::kSuccess)
        throw LoaderError("Can't open config file");

    std::uint64_t size = 0;
    if (file.GetSize(size) != OsError::kSuccess || size < kMarkSize || size > kLargestConfig)
        throw LoaderError("Invalid config file size");

    std::uint64_t position = 0;
    if (file.Seek(0, kMarkSize, position) != OsError::kSuccess)
        throw LoaderError("Failed to seek config file");

    // Whole UTF-16 units only: 13 bytes less the mark leave 11, which give 5 units, and the odd
    // last byte is ignored.
    vek::wstring_t text((size - kMarkSize) / sizeof(char16_t), u'\0');
    std::size_t read = 0;
    if (file.Read(text.data(), text.size() * sizeof(char16_t), read) != OsError::kSuccess)
        throw LoaderError("Failed to read config file");
    return text;
}

/// A name that the environment lacks stays as it is written.
std::string ExpandEnvironmentVariables(std::string_view text) {
    std::string expanded;
    for (;;) {
        // With APP set to "wire", "/opt/%APP%/x" has its signs at 5 and 9: "/opt/" and "wire" are
        // appended and "/x" remains for the next round. Values are not expanded again, and a "%"
        // without a partner is kept with the rest of the text.
        const std::size_t open = text.find('%');
        const std::size_t close = open == text.npos ? open : text.find('%', open + 1);
        if (close == text.npos)
            return expanded.append(text);
        const char* value = std::getenv(std::string(text.substr(open + 1, close - open - 1)).c_str());
        expanded.append(text.substr(0, value ? open : close + 1)).append(value ? value : "");
        text.remove_prefix(close + 1);
    }
}

std::optional<fs::path> ReadConfigFile(const fs::path& config) {
    // A missing config file, a folder or a link is no error here; the caller then falls back to
    // its own folder.
    if (CheckOrdinaryFile(config) != vek::kOk)
        return std::nullopt;

    const std::string folder = ExpandEnvironmentVariables(vek::text::Utf16ToUtf8(ReadConfigText(config)));
    const fs::path module = fs::path(folder) / kModuleFileName;

    // The system would read a path only up to its first zero.
    const vek::result_t result = folder.find('\0') == folder.npos ? CheckOrdinaryFile(module) : vek::kInvalidPathName;
    // Once a config file is in use there is no fallback: a folder or a link in the module's place,
    // which gives kFalse, throws as well.
    if (result != vek::kOk)
        throw LoaderError("Config file contains invalid path: '", module.c_str(),
                          "'. Error: ", vek::trace::ResultCodeText{result});
    return module;
}

}  // namespace

fs::path GetModulePath() {
    const fs::path folder = GetOwnFolder();
    // The fallback path is not checked here, so a missing module shows only when it is opened.
    return ReadConfigFile(folder / kConfigFileName).value_or(folder / kModuleFileName);
}

}  // namespace wirehub::crypto
