#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace wirehub::test {

struct ProcessOptions {
    /// "NAME=value" entries that are added to the test's own environment.
    std::vector<std::string> environment;

    /// The whole standard input. Without it, the input stays open for Process::Send.
    std::optional<std::string> input;

    /// A server must live as long as this object: one that ends before fails the test. A failed test shows a server's
    /// output and its `logs`, the files where it logs besides.
    bool server = false;
    std::vector<std::filesystem::path> logs;
};

/// A program that a test has started. It is killed, with its children, when this object or the test goes.
class Process {
public:
    /// The program is looked for in PATH and in the system's sbin folders.
    explicit Process(const std::vector<std::string>& arguments, const ProcessOptions& options = {});
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process();

    void Send(std::string_view input) const;
    void Signal(int signal) const;

    /// Waits for the end and returns the exit status, or 128 and the number of the fatal signal.
    int Wait();

    /// Waits until `fragment` shows in the standard output or error.
    [[nodiscard]] bool WaitForOutput(std::string_view fragment) const;

    /// Waits until `condition` holds, unless the program ends first.
    [[nodiscard]] bool WaitWhileRunning(const std::function<bool()>& condition) const;

    /// Waits until something listens on the TCP port, without connecting to it. Throws, with the output, if not.
    void WaitUntilListening(std::uint16_t port);

    std::string Output() const { return ReadFile(m_folder / "stdout"); }
    std::string Errors() const { return ReadFile(m_folder / "stderr"); }
    pid_t Id() const { return m_id; }

private:
    friend bool AServerHasEnded();

    bool HasEnded() const;
    void ReportServer() const;

    TempDir m_folder;
    std::string m_commandLine;
    bool m_server;
    std::vector<std::filesystem::path> m_logs;
    int m_input = -1;
    pid_t m_id = 0;
};

struct ProcessResult {
    int status;
    std::string output;
    std::string errors;
};

/// Runs a program to its end.
ProcessResult RunProgram(const std::vector<std::string>& arguments, ProcessOptions options = {});

/// The wirehub command of this build.
std::filesystem::path CliProgram();

/// Runs the wirehub command of this build to its end.
ProcessResult RunCli(std::vector<std::string> arguments, ProcessOptions options = {});

/// Whether a server of the test has ended before its time, which no wait of the test outlives.
bool AServerHasEnded();

/// A port for a server that cannot choose its own. No other test is given it while this process lives.
std::uint16_t FreePort();

}  // namespace wirehub::test
