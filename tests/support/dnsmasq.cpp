#include "support/dnsmasq.h"

#include <csignal>
#include <sstream>

namespace wirehub::test {
namespace {

constexpr std::uint16_t kDnsPort = 53;

std::vector<std::string> CommandLine(const std::vector<std::string>& options) {
    // Only with --no-daemon does it keep its user, which it could not change in a user namespace.
    std::vector<std::string> words = {"dnsmasq",    "--no-daemon",   "--conf-file=/dev/null", "--no-resolv",
                                      "--no-hosts", "--log-queries", "--log-facility=-",      "--address=/#/"};
    words.insert(words.end(), options.begin(), options.end());
    return words;
}

}  // namespace

Dnsmasq::Dnsmasq(NetworkNamespace& network, const std::vector<std::string>& options,
                 const std::string& resolverSettings)
    : m_process(CommandLine(options)) {
    network.UseLocalNameServer(resolverSettings);
    m_process.WaitUntilListening(kDnsPort);
}

std::vector<std::string> Dnsmasq::Queries() const {
    constexpr std::string_view kMark = "query[";
    std::vector<std::string> queries;
    std::istringstream log(m_process.Errors());
    for (std::string word, name; log >> word;) {
        if (word.starts_with(kMark) && log >> name)
            queries.push_back(word.substr(kMark.size(), word.size() - kMark.size() - 1) + ' ' + name);
    }
    return queries;
}

void Dnsmasq::Pause() const {
    m_process.Signal(SIGSTOP);
}

void Dnsmasq::Resume() const {
    m_process.Signal(SIGCONT);
}

}  // namespace wirehub::test
