#pragma once

#include <filesystem>
#include <string>

namespace wirehub::test {

/// A new folder that is removed with all it holds. Others may read it, as servers that drop their privileges must.
class TempDir {
public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return m_path / name; }

    /// Writes a file, making its folders, and returns its path.
    std::filesystem::path Write(const std::filesystem::path& name, std::string_view content) const;

private:
    std::filesystem::path m_path;
};

/// Empty when there is no such file.
std::string ReadFile(const std::filesystem::path& path);

}  // namespace wirehub::test
