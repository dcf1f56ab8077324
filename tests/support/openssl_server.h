#pragma once

#include "support/pki.h"
#include "support/process.h"

namespace wirehub::test {

/// `openssl s_server` on the loopback address, with no security level of its own. It answers an HTTP GET with a page
/// that describes the connection.
class OpenSslServer {
public:
    /// It sends `certificate` with its intermediates. `options` are further options of s_server.
    explicit OpenSslServer(const Certificate& certificate, const std::vector<std::string>& options = {});

    std::uint16_t Port() const { return m_port; }
    std::string Url() const { return "https://localhost:" + std::to_string(m_port) + "/"; }
    const Process& Program() const { return m_process; }

private:
    TempDir m_folder;
    const std::uint16_t m_port = FreePort();
    Process m_process;
};

}  // namespace wirehub::test
