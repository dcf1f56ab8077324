#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/descriptor.h"

namespace platform {

/// What a program lets itself use of the machine, set before it runs anything that it does not trust.
struct ProcessLimits {
    std::uint64_t addressSpace = 0;      ///< Bytes; 0 leaves it as it is.
    std::uint32_t processorSeconds = 0;  ///< SIGXCPU after so many, SIGKILL a second later; 0 leaves it as it is.
    std::uint32_t descriptors = 0;       ///< 0 leaves it as it is.
};

/// Also forbids writing files, core dumps and gaining privileges, and has this process killed when the thread that
/// started it ends.
OsError LimitThisProcess(const ProcessLimits& limits) noexcept;

/// A program started with posix_spawn, which is safe in a process with many threads. Its standard input and output
/// are one socket to this object, its standard error is /dev/null, and it inherits no other descriptor and only the
/// environment that it is given. It is killed and reaped when the object ends.
/// One thread uses the object, but for Interrupt.
class ChildProcess {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    /// Throws std::system_error when the program cannot be started.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment);
    ~ChildProcess();

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    /// Sends `request`, then reads until the program closes its end: kSuccess. Ends early with kTimeout at `deadline`,
    /// with kOperationAborted on Interrupt, with kBufferOverflow when the answer grows beyond `most` bytes, or with the
    /// failure of the socket. A program that ends before it has read all the request is no failure here.
    OsError Exchange(std::string_view request, std::string& answer, std::size_t most, TimePoint deadline);

    /// Makes the running or the next Exchange return at once. From any thread.
    void Interrupt() noexcept;

    /// Kills the program unless it has ended, and reaps it. The status as waitpid gives it; -1 when the host reaped it
    /// first. Once only.
    int Reap() noexcept;

private:
    Descriptor m_socket;
    Descriptor m_wake;
    int m_id = -1;
};

}  // namespace platform
