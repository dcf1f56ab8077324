#include "cli/fetch.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>

#include "cli/fetch_session.h"
#include "cli/forward_sink.h"
#include "cli/progress_line.h"
#include "host/replacement_file.h"
#include "vek/sync/event.h"

namespace wirehub::cli {
namespace {

using namespace http_client;
namespace fs = std::filesystem;

constexpr std::uint32_t kProgressPeriodMs = 200;
constexpr std::uint32_t kUnauthorized = 401;
constexpr const char* kClearLine = "\r\x1b[K";
/// What a terminal that does not say its width is taken to have.
constexpr std::size_t kUsualColumns = 80;

/// The usual most that an unprivileged program may give a pipe: the default of the system's pipe-max-size setting. A
/// smaller most makes the call fail, and the pipe keeps its size.
constexpr int kPipeBytes = 1 << 20;

/// How one request ended. Read it after its controller's wait.
struct Outcome final : vek::Implements<IAsyncHttpRequestCallback3> {
    vek::result_t RequestCompleted(vek::result_t code, const AsyncHttpResponse* response) override {
        result = code;
        status = response ? response->statusCode : 0;
        return vek::kOk;
    }

    vek::result_t result = vek::kNotReady;
    std::uint32_t status = 0;
};

/// Asked at each update, so that the line follows a terminal that is resized.
std::size_t TerminalColumns() {
    winsize size{};
    return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col != 0 ? size.ws_col : kUsualColumns;
}

void ShowProgressUntilDone(IAsyncHttpRequestController& request) {
    ProgressLine line;
    while (request.TimedWait(kProgressPeriodMs) == vek::kOperationTimeout) {
        HttpProgressInfo progress;
        request.GetRequestProgress(progress);
        std::cerr << kClearLine + line.Update(progress, ProgressLine::Clock::now(), TerminalColumns());
    }
    std::cerr << kClearLine;
}

/// Runs one request to its end.
vek::objptr_t<Outcome> Perform(const FetchSession& session, std::string_view url, vek::IIO* sink, bool showProgress) {
    auto outcome = vek::MakeObject<Outcome>();
    vek::objptr_t<IAsyncHttpRequestController> request;
    const vek::result_t started = session.Start(url, sink, outcome.get(), request.put());
    if (vek::Failed(started)) {
        outcome->result = started;
        return outcome;
    }
    if (showProgress)
        ShowProgressUntilDone(*request);
    request->Wait();
    return outcome;
}

/// Shows how a request ended, and whether it succeeded.
bool Report(const FetchSession& session, std::string_view url, const Outcome& outcome) {
    const vek::result_t result = outcome.result;
    const vek::string_view_t failure = vek::Failed(result) ? HttpResultCodeToText(result) : "";
    std::cerr << vek::trace::ToText("result=", vek::trace::Hex(result, 8), " status=", outcome.status,
                                    failure.empty() ? "" : " ", failure, '\n');
    // The engine cannot make a login that the current user lacks, and the curl stack goes without one: either way, the
    // person is told what is missing.
    if (vek::Failed(result) || outcome.status == kUnauthorized) {
        if (const std::string missing = session.FindMissingLogin(url); !missing.empty())
            std::cerr << "wirehub: " << missing << '\n';
    }
    return vek::Succeeded(result);
}

/// A pipe holds 64 KiB by default, a quarter of one of the output's blocks: the output's thread would wait for the
/// reader at every block, and the module soon after it. A reader that keeps pace takes a larger pipe's bytes without
/// such stops. It still pays beside the output's own thread: a 512 MiB download into `cat` takes about a third less
/// time and a quarter less processor time than through a pipe of the default size, on either stack.
void WidenPipe(int descriptor) noexcept {
    struct stat status {};
    if (::fstat(descriptor, &status) == 0 && S_ISFIFO(status.st_mode))
        ::fcntl(descriptor, F_SETPIPE_SZ, kPipeBytes);
}

bool FetchToStream(const FetchSession& session, const std::vector<std::string>& urls, platform::Descriptor stream) {
    VEK_REQUIRE(stream, vek::LastErrorToResult(), "Cannot open the output");
    WidenPipe(stream.Get());
    const bool showProgress = ::isatty(STDERR_FILENO) && !::isatty(stream.Get());
    platform::File output(std::move(stream));
    bool succeeded = true;
    for (const std::string& url : urls) {
        const auto sink = vek::MakeObject<ForwardSink>(output);
        const vek::objptr_t<Outcome> outcome = Perform(session, url, sink.get(), showProgress);
        // The bytes that came go out even after a failure; a failure of the output is the request's own, and it says
        // more than what either stack makes of a sink that failed. The request's end, waited for above, comes after
        // the module's last Write.
        if (const vek::result_t flushed = sink->Flush(); vek::Failed(flushed))
            outcome->result = flushed;
        succeeded &= Report(session, url, *outcome);
    }
    return succeeded;
}

bool FetchToFile(const FetchSession& session, std::string_view url, const fs::path& path) {
    host::ReplacementFile file(fs::weakly_canonical(path));
    if (!Report(session, url, *Perform(session, url, file.Stream(), ::isatty(STDERR_FILENO))))
        return false;
    file.Commit();
    return true;
}

/// Keeps a number of requests in flight: each one that ends starts the next.
class Repeater final : public vek::Implements<IAsyncHttpRequestCallback3> {
public:
    Repeater(const FetchSession& session, const FetchCommand& command)
        : m_session(session), m_urls(command.urls), m_total(command.repeat * command.urls.size()) {}

    bool Run(std::uint32_t parallel) {
        const auto start = std::chrono::steady_clock::now();
        for (std::uint32_t lane = 0; lane < parallel; ++lane)
            StartNext();
        m_allEnded.Wait();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        std::cout << vek::trace::ToText("requests=", m_total, " failed=", m_failed.load(), " seconds=", elapsed.count(),
                                        '\n');
        return m_failed == 0;
    }

    vek::result_t RequestCompleted(vek::result_t result, const AsyncHttpResponse*) override {
        StartNext();
        Count(result);
        return vek::kOk;
    }

private:
    void StartNext() {
        for (std::uint64_t number = m_started++; number < m_total; number = m_started++) {
            // Without a sink, the client discards each body itself.
            const vek::result_t result = m_session.Start(m_urls[number % m_urls.size()], nullptr, this, nullptr);
            if (vek::Succeeded(result))
                return;
            Count(result);
        }
    }

    void Count(vek::result_t result) {
        m_failed += vek::Failed(result) ? 1 : 0;
        if (++m_ended == m_total)
            m_allEnded.Set();
    }

    const FetchSession& m_session;
    const std::vector<std::string>& m_urls;
    const std::uint64_t m_total;
    std::atomic<std::uint64_t> m_started = 0;
    std::atomic<std::uint64_t> m_ended = 0;
    std::atomic<std::uint64_t> m_failed = 0;
    vek::Event m_allEnded;
};

}  // namespace

bool RunFetch(const FetchCommand& command) {
    const FetchSession session(command);
    if (command.repeat != 0)
        return vek::MakeObject<Repeater>(session, command)->Run(command.parallel);
    if (command.outputFile.empty())
        return FetchToStream(session, command.urls, platform::Descriptor(::dup(STDOUT_FILENO)));

    // A device or a pipe is written to, never replaced.
    if (fs::is_other(command.outputFile))
        return FetchToStream(session, command.urls,
                             platform::Descriptor(::open(command.outputFile.c_str(), O_WRONLY | O_CLOEXEC)));
    return FetchToFile(session, command.urls.front(), command.outputFile);
}

}  // namespace wirehub::cli
