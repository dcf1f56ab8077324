#pragma once

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace wirehub::test {

/// Moves the test into a network and a mount namespace of its own, where it is root and only the loopback interface
/// exists, up. Threads and programs that the test starts afterwards are in there too, and any port is free.
///
/// Declare it before everything else: without the privilege, the test program starts over in a user namespace.
class NetworkNamespace {
public:
    NetworkNamespace();
    NetworkNamespace(const NetworkNamespace&) = delete;
    NetworkNamespace& operator=(const NetworkNamespace&) = delete;
    ~NetworkNamespace();

    /// Runs `ip` commands, one a line, such as "link add eth0 type veth peer name eth1". Throws when one fails.
    void Ip(const std::string& commands) const;

    /// Shows `content` in place of an existing file of the machine, such as /etc/hosts.
    void ReplaceFile(const std::filesystem::path& path, std::string_view content);

    /// Sends the system's name lookups to 127.0.0.1. `settings` are further lines of resolv.conf ("search lan.test").
    void UseLocalNameServer(const std::string& settings = {});

private:
    struct Entry {
        Entry();
    };

    Entry m_entry;
    TempDir m_files;
    std::vector<std::filesystem::path> m_replaced;
};

}  // namespace wirehub::test
