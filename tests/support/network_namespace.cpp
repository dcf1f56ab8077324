/*
 * Puts the process into new network and mount namespaces and changes its network and system files
 * there. Entry is the first member, so it enters the namespaces, or restarts the program, before
 * the temporary folder exists. ReplaceFile lays files over the machine's by bind mounts, which the
 * destructor takes off again before the folder goes.
 */
#include "support/network_namespace.h"

#include <resolv.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstring>
#include <ranges>
#include <sstream>

#include "support/process.h"
#include "vek/error/check.h"

namespace wirehub::test {
namespace {

// Survives the exec in the environment, so that a second refusal fails and does not restart for
// ever.
constexpr const char* kRestartedMark = "WIREHUB_TEST_USER_NAMESPACE";

/// Only a process with one thread can enter a user namespace, and ThreadSanitizer always runs a second.
[[noreturn]] void RestartInUserNamespace() {
    // The link is resolved here, because within unshare /proc/self/exe would name unshare.
    std::vector<std::string> words = {"/usr/bin/unshare", "--map-root-user",
                                      std::filesystem::read_symlink("/proc/self/exe")};
    std::istringstream commandLine(ReadFile("/proc/self/cmdline"));
    std::string word;
    // The first getline drops argv[0], which the resolved path replaces; "test\0--a\0" adds only
    // "--a".
    for (std::getline(commandLine, word, '\0'); std::getline(commandLine, word, '\0');)
        words.push_back(word);

    std::vector<char*> argv;
    // Points into `words`, which must not change from here on.
    for (std::string& argument : words)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    ::setenv(kRestartedMark, "1", 1);
    // exec discards whatever stdio still buffers.
    std::fflush(nullptr);
    ::execv(argv[0], argv.data());
    // Reached only when execv fails.
    VEK_THROW(vek::LastErrorToResult(), "Cannot run unshare");
}

}  // namespace

NetworkNamespace::Entry::Entry() {
    if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
        VEK_CHECK(errno == EPERM && !std::getenv(kRestartedMark), "Cannot make a namespace: ", std::strerror(errno));
        RestartInUserNamespace();
    }
    // Where "/" is a shared mount, the bind mounts would otherwise spread to the rest of the
    // machine.
    VEK_CHECK(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0, std::strerror(errno));
}

NetworkNamespace::NetworkNamespace() {
    // Loopback starts out down in a new network namespace.
    Ip("link set lo up");
}

NetworkNamespace::~NetworkNamespace() {
    // MNT_DETACH works even while a file is still open.
    for (const std::filesystem::path& path : m_replaced | std::views::reverse)
        ::umount2(path.c_str(), MNT_DETACH);
}

void NetworkNamespace::Ip(const std::string& commands) const {
    const ProcessResult result = RunProgram({"ip", "-batch", "-"}, {.input = commands + '\n'});
    if (result.status != 0)
        throw std::runtime_error("ip " + commands + ":\n" + result.errors);
}

void NetworkNamespace::ReplaceFile(const std::filesystem::path& path, std::string_view content) {
    // Numbered by the mounts so far, so replacing a path twice does not overwrite the file already
    // mounted.
    const std::filesystem::path file = m_files.Write(std::to_string(m_replaced.size()), content);
    VEK_CHECK(::mount(file.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) == 0, "Cannot replace ", path.c_str());
    m_replaced.push_back(path);
}

void NetworkNamespace::UseLocalNameServer(const std::string& settings) {
    // Leaves only the hosts file and DNS, with no other lookup modules of the machine.
    ReplaceFile("/etc/nsswitch.conf", "passwd: files\ngroup: files\nhosts: files dns\n");
    ReplaceFile("/etc/hosts", "127.0.0.1 localhost\n::1 localhost\n");
    ReplaceFile("/etc/resolv.conf", "nameserver 127.0.0.1\n" + settings + '\n');
    ::res_init();
}

}  // namespace wirehub::test
