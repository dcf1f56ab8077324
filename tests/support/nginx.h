#pragma once

#include "support/pki.h"
#include "support/process.h"

namespace wirehub::test {

struct NginxOptions {
    std::optional<PemFiles> tls;
    bool http2 = false;

    /// Directives for the server block, such as "gzip on;" or "location /old { return 301 /new; }".
    std::string directives;
};

/// nginx on loopback. It serves the files of a folder of its own, and takes PUT and DELETE there.
class Nginx {
public:
    explicit Nginx(NginxOptions options = {});

    std::filesystem::path Publish(const std::string& name, std::string_view content) const;
    std::filesystem::path File(const std::string& name) const { return m_folder / "www" / name; }

    std::uint16_t Port() const { return m_port; }

    /// With the host "localhost" for TLS, else with the address.
    std::string Url(std::string_view target = "/") const;

    /// A line for each finished request: connection number, request line, status, and "r" for a resumed TLS session.
    std::string AccessLog() const { return ReadFile(m_folder / "access.log"); }

    /// Waits until the access log ends with `line`, or nginx ends. A line is logged when its answer is sent.
    [[nodiscard]] bool WaitForRequest(std::string_view line) const;

private:
    std::vector<std::string> Configure() const;

    const NginxOptions m_options;
    const TempDir m_folder;
    const std::uint16_t m_port = FreePort();
    Process m_process;
};

}  // namespace wirehub::test
