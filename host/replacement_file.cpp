/*
 * Writes a draft in the target's own folder and renames it over the target on Commit, because a
 * rename is atomic only within one file system.
 */
#include "host/replacement_file.h"

#include <random>

#include "vek/error/check.h"

namespace wirehub::host {

using vek::system::FileAccess;
using vek::system::FileDisposition;

// kCreateNew turns a clash of random names into an error, so two writers never share a draft.
ReplacementFile::ReplacementFile(std::filesystem::path target)
    : m_target(std::move(target)),
      m_draft(m_target.parent_path() / (".wirehub-" + std::to_string(std::random_device()()))),
      m_stream(vek::system::OpenFileIo(m_draft.native(), FileAccess::kReadWrite, FileDisposition::kCreateNew)) {
    // A draft takes over the permissions of the file it will replace. If there is none, it keeps
    // those it was created with.
    std::error_code missing;
    if (const auto status = std::filesystem::status(m_target, missing); !missing)
        std::filesystem::permissions(m_draft, status.permissions(), missing);
}

ReplacementFile::~ReplacementFile() {
    // After a successful Commit the draft's name no longer exists and this finds nothing to
    // remove.
    platform::RemoveFile(m_draft.c_str());
}

void ReplacementFile::Commit() {
    // The flush comes first, so that no buffered data is missing when the file gets its final
    // name.
    VEK_CHECK_RESULT(m_stream->Flush(), m_target.native());
    VEK_CHECK_RESULT(vek::Win32ErrorToResult(platform::RenameFile(m_draft.c_str(), m_target.c_str())),
                     m_target.native());
}

}  // namespace wirehub::host
