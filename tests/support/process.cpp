/*
 * Runs programs as children of the test, with their output collected in files that the waiting
 * methods poll. The constructor forks, and the destructor kills the child's process group and
 * reaps the child. An m_id of 0 means that the child has been reaped. Servers also stand in a list
 * shared by the whole test program and guarded by a mutex, through which AServerHasEnded sees an
 * early death. FreePort hands out ports that no other running test has claimed.
 */
#include "support/process.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <iostream>
#include <mutex>
#include <random>
#include <sstream>

#include "support/expect.h"
#include "vek/error/check.h"

namespace wirehub::test {
namespace {

// As in a shell, a child ended by SIGKILL (9) gives 137.
constexpr int kSignalStatusBase = 128;
constexpr int kCannotExecute = 127;

// Below the range from which the kernel takes the ports of outgoing connections.
constexpr std::uint16_t kFirstPort = 12000;
// Linux starts that range at 32768 by default.
constexpr std::uint16_t kLastPort = 32000;

// Reads the kernel's socket tables, because a trial connection would reach the server as a client.
// State 0A is a listening socket, and port 8080 shows as ":1F90" at the end of the local address.
// The heading of each table is read like a row, but its state never matches.
bool IsListening(std::uint16_t port) {
    char localPort[8];
    std::snprintf(localPort, sizeof(localPort), ":%04X", port);
    std::istringstream sockets(ReadFile("/proc/thread-self/net/tcp") + ReadFile("/proc/thread-self/net/tcp6"));
    for (std::string slot, local, remote, state, rest;
         sockets >> slot >> local >> remote >> state && getline(sockets, rest);) {
        if (state == "0A" && local.ends_with(localPort))
            return true;
    }
    return false;
}

/// Claims the port among the running tests with an abstract socket, which is left open on purpose.
bool Claim(std::uint16_t port) {
    sockaddr_un name{.sun_family = AF_UNIX};
    // The first byte stays zero, which makes the name abstract: there is no file to remove, and
    // the kernel frees the name when the test program ends.
    std::snprintf(name.sun_path + 1, sizeof(name.sun_path) - 1, "wirehub-test-port-%u", port);
    const int claim = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (::bind(claim, reinterpret_cast<const sockaddr*>(&name), sizeof(name)) == 0)
        return true;
    ::close(claim);
    return false;
}

bool CanBind(std::uint16_t port) {
    const sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(port), .sin_addr = {htonl(INADDR_LOOPBACK)}};
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool bound = ::bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(probe);
    return bound;
}

/// The servers that live now, so that a wait of the test ends once one of them has died.
struct Servers {
    std::mutex mutex;
    std::vector<const Process*> running;
};

Servers& LiveServers() {
    static Servers servers;
    return servers;
}

// setpriv has the kernel send SIGTERM to the child when the thread that started it ends, so a
// crashed test leaves no server behind. The words in options.environment follow env's PATH, so
// they may be settings or, as in RunCli, a further env command.
std::vector<std::string> CommandLine(const std::vector<std::string>& arguments, const ProcessOptions& options) {
    const char* path = std::getenv("PATH");
    std::vector<std::string> words = {"/usr/bin/setpriv", "--pdeathsig", "TERM", "/usr/bin/env",
                                      "PATH=" + std::string(path ? path : "/usr/bin") + ":/usr/sbin:/sbin"};
    words.insert(words.end(), options.environment.begin(), options.environment.end());
    words.insert(words.end(), arguments.begin(), arguments.end());
    return words;
}

}  // namespace

Process::Process(const std::vector<std::string>& arguments, const ProcessOptions& options)
    : m_server(options.server), m_logs(options.logs) {
    for (const std::string& argument : arguments)
        m_commandLine += (m_commandLine.empty() ? "" : " ") + argument;
    // argv points into these strings, so they must live until the exec. Both are built before the
    // fork, since allocating memory in the child of a threaded program can deadlock.
    std::vector<std::string> words = CommandLine(arguments, options);
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    int input[2] = {-1, -1};
    if (options.input)
        input[0] = ::open(m_folder.Write("stdin", *options.input).c_str(), O_RDONLY | O_CLOEXEC);
    else
        VEK_CHECK(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) == 0);
    // Stays -1 when the input is a file, and the destructor then has nothing to close.
    m_input = input[1];
    const int streams[] = {input[0], ::open(m_folder.Write("stdout", "").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC),
                           ::open(m_folder.Write("stderr", "").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC)};

    m_id = ::fork();
    // A session of its own makes the child's id a group id too, so that the destructor also
    // reaches its descendants. dup2 clears close-on-exec on the copies, which leaves the program
    // its three standard streams.
    if (m_id == 0) {
        ::setsid();
        for (int target = 0; const int stream : streams)
            ::dup2(stream, target++);
        ::execv(argv[0], argv.data());
        ::_exit(kCannotExecute);
    }
    for (const int stream : streams)
        ::close(stream);
    VEK_CHECK(m_id > 0, "Cannot start ", arguments.front());
    if (m_server) {
        Servers& servers = LiveServers();
        const std::lock_guard lock(servers.mutex);
        servers.running.push_back(this);
    }
}

Process::~Process() {
    if (m_server) {
        Servers& servers = LiveServers();
        {
            const std::lock_guard lock(servers.mutex);
            std::erase(servers.running, this);
        }
        // Comes before the kill, so that an end seen here is the server's own.
        ReportServer();
    }
    // With an id of 0, kill would hit the test's own process group.
    if (m_id != 0) {
        ::kill(-m_id, SIGKILL);
        // Reaches a child that has not yet called setsid and so has no group of its own.
        Signal(SIGKILL);
        Wait();
    }
    if (m_input != -1)
        ::close(m_input);
}

void Process::Send(std::string_view input) const {
    // MSG_NOSIGNAL makes writing to an ended child a failed check, where SIGPIPE would end the
    // test program.
    VEK_CHECK(::send(m_input, input.data(), input.size(), MSG_NOSIGNAL) == std::ssize(input));
}

void Process::Signal(int signal) const {
    if (m_id != 0)
        ::kill(m_id, signal);
}

int Process::Wait() {
    int status = 0;
    while (::waitpid(m_id, &status, 0) == -1 && errno == EINTR) {
    }
    // The kernel may reuse the id once the child is reaped, so it must not be signalled again.
    m_id = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : kSignalStatusBase + WTERMSIG(status);
}

bool Process::HasEnded() const {
    siginfo_t child{};
    // WNOHANG leaves si_pid at 0 while the child runs, and WNOWAIT leaves an ended child for Wait
    // to reap.
    return m_id == 0 || ::waitid(P_PID, m_id, &child, WEXITED | WNOHANG | WNOWAIT) != 0 || child.si_pid != 0;
}

void Process::ReportServer() const {
    siginfo_t child{};
    // A server that the test itself has waited for has an id of 0 and is not reported.
    if (m_id != 0 && ::waitid(P_PID, m_id, &child, WEXITED | WNOHANG | WNOWAIT) == 0 && child.si_pid != 0) {
        ADD_FAILURE() << m_commandLine
                      << (child.si_code == CLD_EXITED ? " exited with status " : " was ended by signal ")
                      << child.si_status << " before the test was over";
    }
    if (!testing::Test::HasFailure())
        return;
    std::cerr << "---- the output of " << m_commandLine << '\n' << Output() << Errors();
    for (const std::filesystem::path& log : m_logs)
        std::cerr << "---- " << log.string() << '\n' << ReadFile(log);
}

bool AServerHasEnded() {
    Servers& servers = LiveServers();
    const std::lock_guard lock(servers.mutex);
    return std::ranges::any_of(servers.running, &Process::HasEnded);
}

bool Process::WaitForOutput(std::string_view fragment) const {
    return WaitWhileRunning([&] { return (Output() + Errors()).find(fragment) != std::string::npos; });
}

bool Process::WaitWhileRunning(const std::function<bool()>& condition) const {
    // The condition is asked again at the end, so that output written just before the child ended
    // still counts.
    return Eventually([&] { return HasEnded() || condition(); }) && condition();
}

void Process::WaitUntilListening(std::uint16_t port) {
    if (!Eventually([&] { return HasEnded() || IsListening(port); }) || HasEnded())
        throw std::runtime_error("The server did not come up:\n" + Output() + Errors());
}

ProcessResult RunProgram(const std::vector<std::string>& arguments, ProcessOptions options) {
    // With an empty file the child reads the end of its input at once. A socket would stay open,
    // and a child that reads it could keep Wait from returning.
    options.input = options.input.value_or("");
    Process process(arguments, options);
    const int status = process.Wait();
    return {status, process.Output(), process.Errors()};
}

std::filesystem::path CliProgram() {
    return std::filesystem::read_symlink("/proc/self/exe").replace_filename("wirehub");
}

// The removals go in front of the caller's environment, so a proxy variable set there still takes
// effect.
ProcessResult RunCli(std::vector<std::string> arguments, ProcessOptions options) {
    arguments.insert(arguments.begin(), CliProgram());
    // The machine's own proxy settings must not take the traffic off loopback.
    options.environment.insert(options.environment.begin(),
                               {"env", "-u", "http_proxy", "-u", "https_proxy", "-u", "no_proxy", "-u", "auto_proxy",
                                "-u", "HTTP_PROXY", "-u", "HTTPS_PROXY", "-u", "NO_PROXY"});
    return RunProgram(arguments, std::move(options));
}

std::uint16_t FreePort() {
    std::random_device random;
    for (std::uniform_int_distribution<std::uint16_t> ports(kFirstPort, kLastPort);;) {
        // The probe leaves nothing behind, but a claim lasts as long as the test program, so a
        // port is claimed only after it could be bound.
        if (const std::uint16_t port = ports(random); CanBind(port) && Claim(port))
            return port;
    }
}

}  // namespace wirehub::test
