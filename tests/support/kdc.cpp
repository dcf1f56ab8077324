/*
 * Sets up a Kerberos realm in a temporary folder and runs its KDC there. The constructor writes
 * the configuration and points the environment at it before it runs any tool, since the tools find
 * the realm that way. It then creates the database, the principals and the keytab, and starts the
 * KDC last. The previous values of the environment are kept in m_replaced, from which the
 * destructor restores them.
 */
#include "support/kdc.h"

#include <ranges>

namespace wirehub::test {
namespace {

const std::string kRealmName = Kdc::kRealm;

void Run(const std::vector<std::string>& arguments, const std::string& input = {}) {
    if (const ProcessResult result = RunProgram(arguments, {.input = input}); result.status != 0)
        throw std::runtime_error(arguments.front() + " failed:\n" + result.output + result.errors);
}

/// One file serves as the configuration of the clients and of the KDC.
std::string Configuration(const TempDir& folder, std::uint16_t port) {
    const std::string address = "127.0.0.1:" + std::to_string(port);
    return "[libdefaults]\ndefault_realm = " + kRealmName +
           "\n"
           "rdns = false\ndns_canonicalize_hostname = false\nqualify_shortname = \"\"\n"
           "dns_lookup_kdc = false\ndns_lookup_realm = false\nudp_preference_limit = 1\n"
           "[kdcdefaults]\nkdc_listen = \"\"\nkdc_tcp_listen = " +
           address +
           "\n"
           "[realms]\n" +
           kRealmName + " = {\nkdc = " + address +
           "\n"
           "database_name = " +
           (folder / "principals").string() +
           "\n"
           "key_stash_file = " +
           (folder / "stash").string() +
           "\n"
           "supported_enctypes = aes256-cts:normal\n}\n"
           "[logging]\ndefault = STDERR\n";
}

std::string NtlmEntry(const std::string& user) {
    return kRealmName + ':' + user + ':' + Kdc::kPassword + '\n';
}

}  // namespace

Kdc::Kdc(const std::vector<std::string>& users) {
    // Chosen first, because the configuration names the port for both the clients and the KDC.
    const std::uint16_t port = FreePort();
    const std::string configuration = m_folder.Write("krb5.conf", Configuration(m_folder, port));
    Export("KRB5_CONFIG", configuration);
    Export("KRB5_KDC_PROFILE", configuration);
    Export("KRB5_KTNAME", Keytab());
    Export("KRB5CCNAME", m_folder / "tickets");
    Export("KRB5RCACHEDIR", m_folder.Path());
    Export("NTLM_USER_FILE", m_folder / "ntlm-users");

    std::string commands;
    std::string ntlmUsers;
    std::vector<std::string> everybody = users;
    // kUser goes first, as the first line of the NTLM file is the default identity.
    everybody.insert(everybody.begin(), kUser);
    for (const std::string& user : everybody) {
        commands += "addprinc -pw " + std::string(kPassword) + ' ' + user + '\n';
        ntlmUsers += NtlmEntry(user);
    }
    for (const std::string service : {"HTTP/", "HTTPS/", "host/"}) {
        // Three services on two hosts make six principals with random keys, which the servers read
        // from the keytab.
        for (const char* host : {"localhost", "127.0.0.1"})
            commands +=
                "addprinc -randkey " + service + host + "\nktadd -k " + Keytab().string() + ' ' + service + host + '\n';
    }
    m_folder.Write("ntlm-users", ntlmUsers);
    // The stash file made by -s lets the later programs open the database without asking for the
    // master password.
    Run({"kdb5_util", "create", "-s", "-P", "throw-away"});
    Run({"kadmin.local", "-p", "admin"}, commands);
    // Has to follow kadmin.local, whose ktadd creates the file.
    std::filesystem::permissions(Keytab(), std::filesystem::perms::others_read, std::filesystem::perm_options::add);

    // With -n the KDC stays in the foreground, so the Process is the server itself.
    m_server.emplace(std::vector<std::string>{"krb5kdc", "-n"}, ProcessOptions{.server = true});
    // Otherwise a LogIn right after construction could find nobody listening.
    m_server->WaitUntilListening(port);
}

Kdc::~Kdc() {
    // In reverse, so that a name exported twice would end with its oldest value. A variable that
    // was not set before is removed.
    for (const auto& [name, value] : m_replaced | std::views::reverse)
        value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
}

void Kdc::LogIn(const std::string& user) {
    // kinit reads the password from its input. `user` must be kUser or one of the constructor's
    // users.
    Run({"kinit", user}, std::string(kPassword) + '\n');
    // The first line is the default identity.
    m_folder.Write("ntlm-users", NtlmEntry(user) + ReadFile(m_folder / "ntlm-users"));
}

std::vector<std::string> Kdc::ServerEnvironment() const {
    return {"KRB5_CONFIG=" + (m_folder / "krb5.conf").string(), "KRB5_KTNAME=" + Keytab().string(),
            "NTLM_USER_FILE=" + (m_folder / "ntlm-users").string(), "KRB5RCACHETYPE=none"};
}

void Kdc::Export(const char* name, const std::string& value) {
    const char* previous = std::getenv(name);
    // The value is copied before setenv, which may invalidate the pointer from getenv. The name is
    // kept as a pointer only, so pass a literal.
    m_replaced.emplace_back(name, previous ? std::optional<std::string>(previous) : std::nullopt);
    ::setenv(name, value.c_str(), 1);
}

}  // namespace wirehub::test
