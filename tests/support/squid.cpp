#include "support/squid.h"

#include <sys/mman.h>

#include <sstream>

#include "support/expect.h"
#include "support/kdc.h"

namespace wirehub::test {

namespace fs = std::filesystem;

static std::vector<std::string> CommandLine(const std::string& serviceName, const fs::path& configuration) {
    std::vector<std::string> words = {"squid", "-N", "-d1", "-n", serviceName, "-f", configuration};
    // As root, squid insists on becoming another user, and a test's user namespace has none.
    if (ReadFile("/proc/self/setgroups").starts_with("deny")) {
        words[0] = "/usr/sbin/squid";
        words.insert(words.begin(), {"unshare", "--map-user=1", "--map-group=1"});
    }
    return words;
}

Squid::Squid(const SquidOptions& options)
    : m_process(CommandLine(ServiceName(), WriteConfiguration(options.access)),
                {.environment = options.environment, .server = true, .logs = {CacheLog()}}) {
    m_process.WaitUntilListening(m_port);
}

Squid::~Squid() {
    // A squid that is killed leaves these behind.
    for (const char* segment : {"metadata", "queues", "readers"})
        ::shm_unlink(('/' + ServiceName() + "-cf__" + segment + ".shm").c_str());
}

SquidOptions Squid::BasicLogin(const TempDir& folder, const std::string& user, const std::string& password) {
    // Squid hands the helper a line of the two, percent-encoded, and the shell's printf decodes it.
    const fs::path login = folder.Write("basic_login", user + ' ' + password);
    const fs::path helper = folder.Write("basic_helper", R"sh(#!/bin/bash
while read -r line; do
    [ "$(printf %b "${line//%/\\x}")" = "$(cat "$1")" ] && echo OK || echo ERR
done
)sh");
    fs::permissions(helper, fs::perms::owner_exec | fs::perms::others_exec, fs::perm_options::add);
    return {"auth_param basic program " + helper.string() + ' ' + login.string() +
            "\nauth_param basic casesensitive on\nacl known proxy_auth REQUIRED\nhttp_access allow known\n"};
}

std::string Squid::KerberosHelper() {
    // Named, the service spares the helper a look-up of the machine's own name, which may not resolve.
    return "/usr/lib/squid/negotiate_kerberos_auth -s HTTP/127.0.0.1@" + std::string(Kdc::kRealm);
}

bool Squid::WaitForRequest(std::string_view fragment) const {
    const auto logged = [&] { return AccessLog().find(fragment) != std::string::npos; };
    // Helpers write to the same log as squid.
    const auto helperFailed = [&] { return ReadFile(CacheLog()).find("FATAL") != std::string::npos; };
    return m_process.WaitWhileRunning([&] { return logged() || helperFailed(); }) && logged();
}

fs::path Squid::WriteConfiguration(const std::string& access) const {
    // Started by root, squid writes its logs as another user.
    fs::permissions(m_folder.Path(), fs::perms::all);
    // The servers of the tests listen on 127.0.0.1 alone. Debian's own hosts file names ::1 for localhost as well,
    // and squid would give up on a refused ::1 instead of going on to 127.0.0.1.
    m_folder.Write("hosts", "127.0.0.1 localhost\n");
    std::ostringstream text;
    text
        << "http_port " << Address() << '\n'
        << "logformat brief %rm %ru %>Hs %un\n"
        << "access_log stdio:" << (m_folder / "access.log").string() << " brief\n"
        << "cache_log " << CacheLog().string() << '\n'
        << "hosts_file " << (m_folder / "hosts").string() << '\n'
        << "pid_filename none\nnetdb_filename none\npinger_enable off\ndns_nameservers 127.0.0.1\n"
        << "visible_hostname squid.test\nstrip_query_terms off\ncache deny all\ncache_mem 0\nmax_filedescriptors 1024\n"
        << access << "\nhttp_access deny all\n";
    return m_folder.Write("squid.conf", text.str());
}

}  // namespace wirehub::test
