/*
 * Runs a program, sends it a request and collects its answer, within a deadline and a size limit.
 * The constructor ties one socket to the program's input and output; Exchange then sends and
 * receives in one poll loop, which an eventfd can break off from another thread; the destructor
 * kills and reaps a program that is still unreaped. One more function stands apart from the
 * object: a process calls it to restrict itself.
 */
#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <system_error>

#include "platform/unique_handle.h"

namespace platform {
namespace {

constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;
constexpr std::size_t kReadBlock = 4096;

OsError SetLimit(int resource, rlim_t soft, rlim_t hard) noexcept {
    const rlimit limit{soft, hard};
    return ::setrlimit(resource, &limit) == 0 ? OsError::kSuccess : LastError();
}

// The posix_spawn functions return their error number rather than set errno, so callers pass the
// number in.
std::system_error SpawnError(int error, const char* what) {
    return {error, std::generic_category(), what};
}

// The pointers lead into `texts`, which must outlive them unchanged. The closing null is how the
// end of the list is found.
std::vector<char*> ToArgv(const std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (const std::string& text : texts)
        pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// Rounds up, so 0 means that the deadline has come: 0.3 ms left gives 1, and 5 ms past it gives 0.
// Very distant deadlines are cut to the largest int.
int MillisecondsUntil(ChildProcess::TimePoint deadline) noexcept {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(
        std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, std::numeric_limits<int>::max()));
}

}  // namespace

OsError LimitThisProcess(const ProcessLimits& limits) noexcept {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return LastError();
    // Counts for regular files; writing to a socket or a pipe still works.
    OsError error = SetLimit(RLIMIT_FSIZE, 0, 0);
    if (error == OsError::kSuccess)
        error = SetLimit(RLIMIT_CORE, 0, 0);
    if (error == OsError::kSuccess && limits.addressSpace != 0)
        error = SetLimit(RLIMIT_AS, limits.addressSpace, limits.addressSpace);
    if (error == OsError::kSuccess && limits.processorSeconds != 0)
        error = SetLimit(RLIMIT_CPU, limits.processorSeconds, limits.processorSeconds + 1);
    if (error == OsError::kSuccess && limits.descriptors != 0)
        error = SetLimit(RLIMIT_NOFILE, limits.descriptors, limits.descriptors);
    return error;
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment) {
    std::array<int, 2> ends{};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()) != 0)
        throw SpawnError(errno, "socketpair");
    m_socket = Descriptor(ends[0]);
    // Closes when the constructor ends, so that the program alone holds this end. If it stayed
    // open here, Exchange would never see the end of the answer.
    const Descriptor child(ends[1]);
    m_wake = Descriptor(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    // Only this end becomes non-blocking; the program's end keeps blocking reads and writes.
    if (!m_wake || ::fcntl(m_socket.Get(), F_SETFL, O_NONBLOCK) != 0)
        throw SpawnError(errno, "eventfd");

    posix_spawn_file_actions_t actions;
    if (const int error = ::posix_spawn_file_actions_init(&actions); error != 0)
        throw SpawnError(error, "posix_spawn_file_actions_init");
    const UniqueHandle<posix_spawn_file_actions_t, ::posix_spawn_file_actions_destroy> ownActions(&actions);
    posix_spawnattr_t attributes;
    if (const int error = ::posix_spawnattr_init(&attributes); error != 0)
        throw SpawnError(error, "posix_spawnattr_init");
    const UniqueHandle<posix_spawnattr_t, ::posix_spawnattr_destroy> ownAttributes(&attributes);

    // The host's signal dispositions and mask are its own business, not the program's.
    sigset_t none;
    sigset_t all;
    ::sigemptyset(&none);
    ::sigfillset(&all);
    // The actions run in the order added: the socket is copied to 0 and 1 before everything from 3
    // up is closed. The copies don't take over close-on-exec, so they survive into the program.
    int error = ::posix_spawn_file_actions_adddup2(&actions, child.Get(), kStandardInput);
    if (error == 0)
        error = ::posix_spawn_file_actions_adddup2(&actions, child.Get(), kStandardOutput);
    if (error == 0)
        error = ::posix_spawn_file_actions_addopen(&actions, kStandardError, "/dev/null", O_WRONLY, 0);
    if (error == 0)
        error = ::posix_spawn_file_actions_addclosefrom_np(&actions, kStandardError + 1);
    if (error == 0)
        error = ::posix_spawnattr_setsigmask(&attributes, &none);
    // Ignored signals would stay ignored across exec, so they are set back to their defaults.
    if (error == 0)
        error = ::posix_spawnattr_setsigdefault(&attributes, &all);
    // Without these flags the two signal sets above have no effect.
    if (error == 0)
        error = ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    pid_t id = -1;
    if (error == 0)
        error =
            ::posix_spawn(&id, program.c_str(), &actions, &attributes, ToArgv(argv).data(), ToArgv(environment).data());
    if (error != 0)
        throw SpawnError(error, "posix_spawn");
    m_id = id;
}

ChildProcess::~ChildProcess() {
    Reap();
}

OsError ChildProcess::Exchange(std::string_view request, std::string& answer, std::size_t most, TimePoint deadline) {
    bool sending = true;
    for (;;) {
        // The end of input tells the program that the request is complete; receiving goes on.
        if (sending && request.empty()) {
            ::shutdown(m_socket.Get(), SHUT_WR);
            sending = false;
        }
        std::array<pollfd, 2> watched{
            {{m_socket.Get(), static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0}, {m_wake.Get(), POLLIN, 0}}};
        const int timeoutMs = MillisecondsUntil(deadline);
        if (timeoutMs == 0)
            return OsError::kTimeout;
        const int ready = ::poll(watched.data(), watched.size(), timeoutMs);
        if (ready < 0 && errno != EINTR)
            return LastError();
        if (ready <= 0)
            continue;
        // Nothing reads the count back, so an Interrupt made before this call ends it as well.
        if (watched[1].revents != 0)
            return OsError::kOperationAborted;
        if (sending && (watched[0].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            // May take only part: of 10000 bytes, 4000 sent leave 6000 for the next round. Sending
            // and receiving share the loop, so a program that answers before it has read
            // everything doesn't leave both sides blocked.
            const ssize_t sent = ::send(m_socket.Get(), request.data(), request.size(), MSG_NOSIGNAL);
            if (sent >= 0)
                request.remove_prefix(static_cast<std::size_t>(sent));
            else if (errno == EPIPE || errno == ECONNRESET)
                sending = false;  // What it answers tells why.
            else if (errno != EAGAIN && errno != EINTR)
                return LastError();
        }
        if ((watched[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
            std::array<char, kReadBlock> block{};
            const ssize_t read = ::recv(m_socket.Get(), block.data(), block.size(), 0);
            if (read == 0)
                return OsError::kSuccess;
            if (read < 0 && errno != EAGAIN && errno != EINTR)
                return LastError();
            // What `answer` held before the call counts too. With `most` at 5000, 4096 bytes and
            // then 1000 overflow, and the 1000 aren't kept.
            if (read > 0 && answer.size() + static_cast<std::size_t>(read) > most)
                return OsError::kBufferOverflow;
            if (read > 0)
                answer.append(block.data(), static_cast<std::size_t>(read));
        }
    }
}

void ChildProcess::Interrupt() noexcept {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wake.Get(), &one, sizeof(one));
}

int ChildProcess::Reap() noexcept {
    if (m_id <= 0)
        return -1;
    // Cleared first, so a second call, such as the destructor's after an explicit Reap, neither
    // signals nor waits.
    const pid_t id = std::exchange(m_id, -1);
    // Until it is reaped, the number stays its own even after it ended.
    ::kill(id, SIGKILL);
    int status = 0;
    pid_t reaped = -1;
    do
        reaped = ::waitpid(id, &status, 0);
    while (reaped < 0 && errno == EINTR);
    return reaped == id ? status : -1;
}

}  // namespace platform
