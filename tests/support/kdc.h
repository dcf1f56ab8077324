#pragma once

#include <optional>

#include "support/process.h"

namespace wirehub::test {

/// A throw-away Kerberos realm on loopback, and an NTLM domain of the same name with the same users.
///
/// While it lives the environment points at it, and so do the programs that the test starts. Declare it before
/// anything that starts a thread. Servers find their keys for "HTTP", "HTTPS" and "host" on "localhost" and
/// "127.0.0.1". Until LogIn the current user has no ticket, and is kUser to NTLM.
class Kdc {
public:
    static constexpr const char* kRealm = "WIREHUB.TEST";
    static constexpr const char* kUser = "alice";
    static constexpr const char* kPassword = "wonder-land";

    /// `users` exist besides kUser, with the same password.
    explicit Kdc(const std::vector<std::string>& users = {});
    Kdc(const Kdc&) = delete;
    Kdc& operator=(const Kdc&) = delete;
    ~Kdc();

    /// Makes `user` the current one: Kerberos gets a ticket, and NTLM its default identity.
    void LogIn(const std::string& user = kUser);

    /// Readable by all, for a server that changes its user.
    std::filesystem::path Keytab() const { return m_folder / "keytab"; }

    /// The "NAME=value" entries for a server.
    std::vector<std::string> ServerEnvironment() const;

private:
    void Export(const char* name, const std::string& value);

    TempDir m_folder;
    std::vector<std::pair<const char*, std::optional<std::string>>> m_replaced;
    std::optional<Process> m_server;
};

}  // namespace wirehub::test
