#pragma once

#include <filesystem>

#include "vek/io/file_io.h"

namespace wirehub::host {

/// A file that takes the place of another only when it is complete. Until Commit, the target stays as it was.
class ReplacementFile {
public:
    /// Throws when no file can be made beside `target`.
    explicit ReplacementFile(std::filesystem::path target);
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile();

    vek::IIO* Stream() const noexcept { return m_stream.get(); }

    /// Throws with the system's result.
    void Commit();

private:
    const std::filesystem::path m_target;
    const std::filesystem::path m_draft;
    const vek::objptr_t<vek::system::FileIo> m_stream;
};

}  // namespace wirehub::host
