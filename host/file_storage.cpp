/*
 * Stores each value as a whole file, named by the hexadecimal SHA-256 of its key. SetValue fills a
 * draft and renames it over the target, while GetValue and DeleteValue go straight to the file. No
 * lock is held here: the rename is what keeps a reader from seeing half a value.
 */
#include "host/file_storage.h"

#include <openssl/sha.h>

#include "host/replacement_file.h"
#include "vek/error/check.h"
#include "vek/error/guard.h"
#include "vek/io/file_io.h"
#include "vek/trace/prefixed_tracer.h"

namespace wirehub::host {
namespace {

// Callers know keys and not files, so a file that is absent becomes kNotFound. Other results pass
// unchanged.
vek::result_t MissingAsNotFound(vek::result_t result) {
    return result == vek::kFileNotFound ? vek::kNotFound : result;
}

}  // namespace

vek::result_t FileStorage::GetValue(vek::bytes_view_t key, vek::bytes_t& value) {
    return MissingAsNotFound(vek::Guard(
        vek::NullTracer(), [&] { value = vek::system::ReadWholeFile(PathOf(key).native(), kLargestValue); }));
}

vek::result_t FileStorage::SetValue(vek::bytes_view_t key, vek::bytes_view_t value) {
    return vek::Guard(vek::NullTracer(), [&] {
        // Write takes a 32-bit count. Without this check, a value of 2^32 + 5 bytes would be cut
        // to 5 by the cast below.
        VEK_REQUIRE(std::in_range<std::uint32_t>(value.size()), vek::kInvalidSize);
        // Ignored on purpose: if the folder is still missing, the draft cannot be created in it,
        // and that failure is the one returned.
        std::error_code reportedByTheWrite;
        std::filesystem::create_directories(m_folder, reportedByTheWrite);

        ReplacementFile file(PathOf(key));
        std::uint32_t written = 0;
        VEK_CHECK_RESULT(file.Stream()->Write(value.data(), static_cast<std::uint32_t>(value.size()), written));
        file.Commit();
    });
}

vek::result_t FileStorage::DeleteValue(vek::bytes_view_t key) {
    return vek::Guard(vek::NullTracer(), [&] {
        const vek::result_t result = vek::system::RemoveAll(PathOf(key).native());
        // kFalse passes this check as a success, and is told apart only below.
        VEK_CHECK_RESULT(result, PathOf(key).native());
        return result == vek::kFalse ? vek::kNotFound : result;
    });
}

// Keys come from certificates, so they can be of any length and content.
std::filesystem::path FileStorage::PathOf(vek::bytes_view_t key) const {
    std::uint8_t digest[SHA256_DIGEST_LENGTH];
    VEK_REQUIRE(SHA256(key.data(), key.size(), digest), vek::kUnexpected);
    return m_folder / vek::trace::ToText(vek::trace::HexBytes{digest}).c_str();
}

}  // namespace wirehub::host
