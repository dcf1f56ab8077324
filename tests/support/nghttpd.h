#pragma once

#include "support/pki.h"
#include "support/process.h"

namespace wirehub::test {

/// nghttpd on loopback, with TLS. It serves the files of a folder of its own.
class Nghttpd {
public:
    /// `options` are further arguments, such as "--echo-upload".
    explicit Nghttpd(const PemFiles& tls, std::vector<std::string> options = {});

    void Publish(const std::string& name, std::string_view content) const { m_folder.Write(name, content); }
    std::string Url(std::string_view target = "/") const;

    /// With "--verbose", its output shows every frame.
    const Process& Server() const { return m_process; }

private:
    std::vector<std::string> Command(const PemFiles& tls, std::vector<std::string> options) const;

    const TempDir m_folder;
    const std::uint16_t m_port = FreePort();
    Process m_process;
};

}  // namespace wirehub::test
