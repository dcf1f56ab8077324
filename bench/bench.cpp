// Runs the wirehub command, the curl program and h2load against one nginx, and compares whole processes; and measures
// what a revocation check against a long list costs.

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <limits>
#include <thread>
#include <vector>

#include "support/nginx.h"
#include "support/ocsp_responder.h"
#include "support/openssl_server.h"

namespace wirehub::bench {
namespace {

using Arguments = std::vector<std::string>;
using Seconds = std::chrono::duration<double>;
using std::to_string;

constexpr int kRounds = 5;
/// The timed scaling runs: a short one that opens every connection, and a long one.
constexpr int kShortRun = 20'000;
constexpr int kLongRun = 120'000;
/// The watched runs, whose memory and descriptors must not grow with the number of requests.
constexpr int kFewRequests = 20'000;
constexpr int kManyRequests = 200'000;
constexpr std::uintmax_t kMiB = 1 << 20;
constexpr const char* kStacks[] = {"engine", "curl"};

struct Load {
    const char* name;
    const char* path;
    int requests;
    int parallel = 1;
    bool http2 = false;
    bool newConnections = false;
};

Arguments operator+(Arguments left, const Arguments& right) {
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

/// What a process has used at the most.
struct Footprint {
    long residentKiB = 0;
    std::ptrdiff_t descriptors = 0;
};

/// One DER element.
std::string Der(std::uint8_t tag, std::string_view contents) {
    std::string length;
    for (std::size_t size = contents.size(); size != 0 && contents.size() >= 0x80; size >>= 8)
        length.insert(length.begin(), static_cast<char>(size & 0xff));
    std::string element(1, static_cast<char>(tag));
    element += contents.size() < 0x80 ? std::string(1, static_cast<char>(contents.size()))
                                      : static_cast<char>(0x80 | length.size()) + length;
    return element.append(contents);
}

std::string UtcTime(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm parts{};
    ::gmtime_r(&seconds, &parts);
    char text[16];
    std::strftime(text, sizeof text, "%y%m%d%H%M%SZ", &parts);
    return Der(0x17, text);
}

/// A list of `entries` revoked serials in the name of `authority`, signed by `signer`: written out here, since
/// OpenSSL would hold millions of entries in memory to make it.
std::string MakeLongCrl(const test::Certificate& authority, const test::Certificate& signer, std::size_t entries) {
    const std::string ecdsaWithSha256 = Der(0x30, Der(0x06, "\x2a\x86\x48\xce\x3d\x04\x03\x02"));
    const std::string revokedAt = UtcTime(std::chrono::system_clock::now() - std::chrono::hours(48));
    std::string revoked;
    revoked.reserve(entries * 23);
    for (std::size_t serial = 0; serial < entries; ++serial) {
        const char number[] = {1, static_cast<char>(serial >> 16), static_cast<char>(serial >> 8),
                               static_cast<char>(serial)};
        revoked += Der(0x30, Der(0x02, {number, sizeof number}) + revokedAt);
    }
    unsigned char* name = nullptr;
    const int nameSize = i2d_X509_NAME(X509_get_subject_name(authority.Native()), &name);
    const std::string issuer(reinterpret_cast<const char*>(name), static_cast<std::size_t>(nameSize));
    OPENSSL_free(name);
    const auto now = std::chrono::system_clock::now();
    const std::string signedPart =
        Der(0x30, Der(0x02, "\x01") + ecdsaWithSha256 + issuer + UtcTime(now - std::chrono::hours(1)) +
                      UtcTime(now + std::chrono::hours(24)) + Der(0x30, revoked));

    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    std::string signature(256, '\0');
    std::size_t size = signature.size();
    if (EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, signer.Key()) != 1 ||
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                       reinterpret_cast<const unsigned char*>(signedPart.data()), signedPart.size()) != 1)
        throw std::runtime_error("cannot sign a list");
    signature.resize(size);
    return Der(0x30, signedPart + ecdsaWithSha256 + Der(0x03, '\0' + signature));
}

class Bench {
public:
    Bench() {
        m_server.Publish("small", std::string(1024, 'x'));
        std::filesystem::resize_file(m_server.Publish("large", ""), 512 * kMiB);
        std::filesystem::resize_file(m_server.Publish("huge", ""), 1024 * kMiB);
    }

    void Speed() const {
        const Load loads[] = {{"1 KiB in series", "/small", 20'000},
                              {"32 in flight, HTTP/1.1", "/small", 40'000, 32},
                              {"32 in flight, HTTP/2", "/small", 40'000, 32, true},
                              {"512 MiB download", "/large", 1},
                              {"new TLS connections", "/small", 2'000, 1, false, true}};
        std::printf("\nSpeed, as a multiple of the curl program's\n%-24s %10s %8s %8s %8s\n", "", "curl, s", "engine",
                    "curl st.", "h2load");
        for (const Load& load : loads) {
            const std::vector<Timing> best =
                BestTimes({Curl(load), Fetch("engine", load), Fetch("curl", load), H2load(load)});
            std::printf("%-24s %10.2f %8.2f %8.2f %8.2f\n", load.name, best[0].wall, best[0].wall / best[1].wall,
                        best[0].wall / best[2].wall, best[0].wall / best[3].wall);
        }
    }

    void Memory() const {
        std::printf("\nPeak resident MiB for 1 GiB\n%-24s %10s %8s %10s\n", "", "download", "upload", "slow sink");
        for (const char* stack : kStacks) {
            for (const bool http2 : {false, true}) {
                const Arguments fetch = Command(stack, http2);
                const Arguments download = {m_server.Url("/huge")};
                const Arguments upload = {"--upload", m_server.File("huge"), m_server.Url("/copy")};
                std::printf("%-8s%-16s %10ld %8ld %10ld\n", stack, http2 ? "HTTP/2" : "HTTP/1.1",
                            PeakMiB(fetch + download, "cat"), PeakMiB(fetch + upload, "cat"),
                            PeakMiB(fetch + download, "dd bs=512 status=none"));
            }
        }
    }

    /// What a check of one server's certificate against a long list costs the command: downloads go to a file, and a
    /// list that is not the issuer's must be refused before it is expanded in memory.
    void Revocation() const {
        const test::Certificate authority = test::Certificate::Root();
        const test::TempDir folder;
        const std::string ca = folder.Write("authority.crt", authority.Pem());
        const test::Nginx lists({.directives = "default_type application/pkix-crl; access_log off;"});
        const struct {
            const char* name;
            std::size_t entries;
            bool forged;
        } cases[] = {{"3 entries", 3, false},
                     {"forged 200 MiB", 200 * kMiB / 23, true},
                     {"genuine 20 MiB", 20 * kMiB / 23, false}};
        std::printf("\nPeak resident MiB of a check against a CRL\n%-8s", "");
        for (const auto& list : cases)
            std::printf(" %16s", list.name);
        std::printf("\n");
        std::vector<std::pair<test::Certificate, std::unique_ptr<test::OpenSslServer>>> servers;
        for (const auto& list : cases) {
            lists.Publish(list.name,
                          MakeLongCrl(authority, list.forged ? test::Certificate::Root() : authority, list.entries));
            const test::Certificate server =
                authority.Issue(test::CheckedAt({}, {lists.Url("/" + std::string(list.name))}));
            servers.emplace_back(server, std::make_unique<test::OpenSslServer>(server));
        }
        for (const char* stack : kStacks) {
            std::printf("%-8s", stack);
            for (const auto& [certificate, server] : servers) {
                const test::TempDir data;
                const std::string program = std::filesystem::read_symlink("/proc/self/exe").replace_filename("wirehub");
                const auto run =
                    test::RunProgram({"/usr/bin/time", "-f", "peak %M", program, "fetch", "--stack", stack,
                                      "--revocation", "--data-dir", data.Path(), "--cacert", ca, server->Url()});
                std::printf(" %9ld %-6s", NumberAfter(run.errors, "peak ") / 1024,
                            run.status == 0 ? "taken" : "refused");
            }
            std::printf("\n");
        }
    }

    void Scaling() const {
        std::printf(
            "\nGrowth from %d to %d requests, and the cost of a request with 1000 in flight against 32: in "
            "time\n(the server's work included) and in the processor time of the command itself, over a whole run of "
            "%d requests,\nand over the %d beyond its first %d, when every connection is open\n",
            kFewRequests, kManyRequests, kLongRun, kLongRun - kShortRun, kShortRun);
        for (const char* stack : kStacks) {
            for (const bool http2 : {false, true}) {
                const Footprint few = Watch(Fetch(stack, {"", "/small", kFewRequests, 32, http2}));
                const Footprint many = Watch(Fetch(stack, {"", "/small", kManyRequests, 32, http2}));
                const std::vector<Timing> best = BestTimes({Fetch(stack, {"", "/small", kShortRun, 1000, http2}),
                                                            Fetch(stack, {"", "/small", kLongRun, 1000, http2}),
                                                            Fetch(stack, {"", "/small", kShortRun, 32, http2}),
                                                            Fetch(stack, {"", "/small", kLongRun, 32, http2})});
                const auto whole = [&](double Timing::*measure) { return best[1].*measure / best[3].*measure; };
                // Each best time may come from another round, so a difference of two carries the noise of both: where
                // every round slowed the short run with 32 in flight but one left the long run alone, the denominator
                // is small and the ratio large. Read it beside the whole runs' ratio.
                const auto beyond = [&](double Timing::*measure) {
                    return (best[1].*measure - best[0].*measure) / (best[3].*measure - best[2].*measure);
                };
                std::printf(
                    "%-8s%-10s %ld -> %ld KiB, %td -> %td descriptors, cost x %.2f in time, x %.2f in processor; "
                    "beyond the first: x %.2f, x %.2f\n",
                    stack, http2 ? "HTTP/2" : "HTTP/1.1", few.residentKiB, many.residentKiB, few.descriptors,
                    many.descriptors, whole(&Timing::wall), whole(&Timing::processor), beyond(&Timing::wall),
                    beyond(&Timing::processor));
            }
        }
    }

private:
    Arguments Command(const char* stack, bool http2) const {
        const std::string program = std::filesystem::read_symlink("/proc/self/exe").replace_filename("wirehub");
        return Arguments{program, "fetch", "--stack", stack, "--cacert", m_pki.files.ca} +
               (http2 ? Arguments{"--http2"} : Arguments{});
    }

    static Arguments Headers(const Load& load) {
        return load.newConnections ? Arguments{"-H", "Connection: close"} : Arguments{};
    }

    Arguments Fetch(const char* stack, const Load& load) const {
        return Command(stack, load.http2) + Headers(load) +
               Arguments{"--repeat", to_string(load.requests), "--parallel", to_string(load.parallel),
                         m_server.Url(load.path)};
    }

    Arguments Curl(const Load& load) const {
        const Arguments parallel = {"--parallel", "--parallel-max", to_string(load.parallel)};
        return Arguments{"curl",           "--no-progress-meter",
                         "--fail-early",   "--cacert",
                         m_pki.files.ca,   "--capath",
                         m_noRoots.Path(), load.http2 ? "--http2" : "--http1.1"} +
               Headers(load) + (load.parallel > 1 ? parallel : Arguments{}) +
               Arguments{m_server.Url(load.path) + "?[1-" + to_string(load.requests) + "]"};
    }

    /// h2load counts a request that never went out as failed, and still ends with success: a run in which any failed
    /// fails here, so that it cannot pass for a fast one.
    Arguments H2load(const Load& load) const {
        return Arguments{"bash",
                         "-o",
                         "pipefail",
                         "-c",
                         "h2load \"$@\" | grep ' 0 failed, 0 errored' >/dev/null",
                         "-",
                         "-n",
                         to_string(load.requests),
                         load.http2 ? "-m" : "-c",
                         to_string(load.parallel)} +
               (load.http2 ? Arguments{} : Arguments{"--h1"}) + Headers(load) + Arguments{m_server.Url(load.path)};
    }

    /// Runs a command at the head of a shell pipeline, and returns what it wrote to standard error.
    static std::string Run(const Arguments& command, const std::string& pipeline) {
        const auto run =
            test::RunProgram(Arguments{"bash", "-o", "pipefail", "-c", "\"$@\" " + pipeline, "-"} + command);
        if (run.status != 0)
            throw std::runtime_error(command.front() + " failed: " + run.errors);
        return run.errors;
    }

    /// What a command took at best over a few rounds: wall-clock seconds, and the processor seconds it used itself.
    struct Timing {
        double wall = std::numeric_limits<double>::max();
        double processor = std::numeric_limits<double>::max();
    };

    /// The commands take turns, so that whatever else slows the machine for a while slows all of them alike.
    static std::vector<Timing> BestTimes(const std::vector<Arguments>& commands) {
        std::vector<Timing> best(commands.size());
        for (int round = 0; round < kRounds; ++round) {
            for (std::size_t index = 0; index < commands.size(); ++index) {
                const double used = ChildProcessorSeconds();
                const auto start = std::chrono::steady_clock::now();
                Run(commands[index], ">/dev/null");
                const Seconds wall = std::chrono::steady_clock::now() - start;
                best[index].wall = std::min(best[index].wall, wall.count());
                best[index].processor = std::min(best[index].processor, ChildProcessorSeconds() - used);
            }
        }
        return best;
    }

    /// User and system time of every child and grandchild waited for so far.
    static double ChildProcessorSeconds() {
        rusage usage{};
        ::getrusage(RUSAGE_CHILDREN, &usage);
        const auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
        return seconds(usage.ru_utime) + seconds(usage.ru_stime);
    }

    static long NumberAfter(const std::string& text, const std::string& label) {
        const std::size_t position = text.find(label);
        return position == std::string::npos ? 0 : std::stol(text.substr(position + label.size()));
    }

    static long PeakMiB(const Arguments& command, const std::string& reader) {
        return NumberAfter(Run(Arguments{"/usr/bin/time", "-f", "peak %M"} + command, "| " + reader + " >/dev/null"),
                           "peak ") /
               1024;
    }

    static Footprint Watch(const Arguments& command) {
        test::Process process(command);
        const std::filesystem::path folder = "/proc/" + to_string(process.Id());
        Footprint peak;
        // A process that has ended reports no memory.
        while (const long resident = NumberAfter(test::ReadFile(folder / "status"), "VmHWM:")) {
            std::error_code ended;
            peak = {resident, std::max(peak.descriptors,
                                       std::distance(std::filesystem::directory_iterator(folder / "fd", ended), {}))};
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (process.Wait() != 0)
            throw std::runtime_error(command.front() + " failed: " + process.Output() + process.Errors());
        return peak;
    }

    const test::TestPki m_pki;
    const test::TempDir m_noRoots;
    const test::Nginx m_server{
        {.tls = m_pki.files,
         .http2 = true,
         // h2load does not reconnect after a GOAWAY, which nginx sends after 1000 requests by default: each load of
         // the comparison fits on one connection.
         .directives = "access_log off; open_file_cache max=8; ssl_session_cache shared:bench:8m; keepalive_requests "
                       "40000;"}};
};

}  // namespace
}  // namespace wirehub::bench

int main(int argc, char** argv) try {
    for (const char* variable : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "auto_proxy"})
        ::unsetenv(variable);
    // Every program measured, and the server, run under OpenSSL's own defaults, whatever the machine's configuration
    // prefers: a system file that puts a slow key-exchange group first would otherwise weigh on every client alike.
    ::setenv("OPENSSL_CONF", "/dev/null", 1);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    const std::string_view only = argc > 1 ? argv[1] : "";
    const wirehub::bench::Bench bench;
    if (only.empty() || only == "speed")
        bench.Speed();
    if (only.empty() || only == "memory")
        bench.Memory();
    if (only.empty() || only == "scaling")
        bench.Scaling();
    if (only.empty() || only == "revocation")
        bench.Revocation();
} catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
}
