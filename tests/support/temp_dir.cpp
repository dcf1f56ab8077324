/*
 * Makes a uniquely named folder under the system's temporary directory, fills it on request and
 * deletes the whole tree in the destructor.
 */
#include "support/temp_dir.h"

#include <fstream>
#include <sstream>

#include "vek/error/check.h"

namespace wirehub::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string pattern = fs::temp_directory_path() / "wirehub-XXXXXX";
    // mkdtemp replaces the X's in place, so m_path can be taken only after it.
    VEK_REQUIRE(::mkdtemp(pattern.data()), vek::LastErrorToResult(), "mkdtemp");
    m_path = pattern;
    // mkdtemp grants access to the owner alone (0700); this makes it 0755.
    fs::permissions(m_path,
                    fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::add);
}

TempDir::~TempDir() {
    // With an error code, remove_all reports a failed removal without throwing out of the
    // destructor.
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

fs::path TempDir::Write(const fs::path& name, std::string_view content) const {
    fs::path path = m_path / name;
    fs::create_directories(path.parent_path());
    // The flush brings a write error, such as a full disk, into the stream's state before the
    // check looks at it.
    VEK_CHECK(std::ofstream(path, std::ios::binary) << content << std::flush, "Cannot write ", path.native());
    return path;
}

std::string ReadFile(const fs::path& path) {
    std::ostringstream content;
    content << std::ifstream(path, std::ios::binary).rdbuf();
    return std::move(content).str();
}

}  // namespace wirehub::test
