#pragma once

#include "support/process.h"

namespace wirehub::test {

struct SquidOptions {
    /// Lines of squid.conf that decide who may pass. Helpers for authentication are declared here too.
    std::string access = "http_access allow all\n";

    /// "NAME=value" entries for squid and its helpers.
    std::vector<std::string> environment;
};

/// A forward proxy on a free loopback port. It caches nothing and tunnels to any port.
class Squid {
public:
    explicit Squid(const SquidOptions& options = {});
    ~Squid();

    /// Options for a proxy that admits only this Basic login. `folder` receives the helper and must outlive the proxy.
    static SquidOptions BasicLogin(const TempDir& folder, const std::string& user, const std::string& password);

    std::uint16_t Port() const { return m_port; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(m_port); }

    /// The helper program that checks a Negotiate login of a Kdc's user, for a client that asks for the proxy by its
    /// address.
    static std::string KerberosHelper();

    /// A line for each finished request: "GET http://127.0.0.1:80/a 200 user", with "-" for no user.
    std::string AccessLog() const { return ReadFile(m_folder / "access.log"); }

    /// Waits until `fragment` shows in the log, or the proxy or a helper fails. A tunnel is logged when it closes.
    [[nodiscard]] bool WaitForRequest(std::string_view fragment) const;

private:
    std::filesystem::path CacheLog() const { return m_folder / "cache.log"; }

    /// Keeps the shared memory of parallel proxies apart.
    std::string ServiceName() const { return "wirehub" + std::to_string(m_port); }
    std::filesystem::path WriteConfiguration(const std::string& access) const;

    const TempDir m_folder;
    const std::uint16_t m_port = FreePort();
    Process m_process;
};

}  // namespace wirehub::test
