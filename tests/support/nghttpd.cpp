/*
 * Starts nghttpd on a loopback port, returns from the constructor once that port listens, and
 * builds URLs for it.
 */
#include "support/nghttpd.h"

namespace wirehub::test {

Nghttpd::Nghttpd(const PemFiles& tls, std::vector<std::string> options) : m_process(Command(tls, std::move(options))) {
    m_process.WaitUntilListening(m_port);
}

std::vector<std::string> Nghttpd::Command(const PemFiles& tls, std::vector<std::string> options) const {
    // The caller's options land before the port, key and certificate, which nghttpd takes as
    // positional arguments at the end.
    options.insert(options.begin(), {"nghttpd", "--address", "127.0.0.1", "--htdocs", m_folder.Path()});
    options.insert(options.end(), {std::to_string(m_port), tls.key, tls.chain});
    return options;
}

std::string Nghttpd::Url(std::string_view target) const {
    return "https://localhost:" + std::to_string(m_port) + std::string(target);
}

}  // namespace wirehub::test
