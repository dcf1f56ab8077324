#pragma once

#include "support/kdc.h"
#include "support/pki.h"

namespace wirehub::test {

/// Apache on loopback, admitting only the users of a Kdc, by mod_auth_gssapi.
///
/// "/basic", "/ntlm" and "/kerberos" each take that one way to log in, and "/negotiate" takes Kerberos or NTLM. They
/// answer a POST with its body, and name the user in the header "X-User". All but Basic log in the whole connection.
class Apache {
public:
    explicit Apache(const Kdc& kdc, const std::optional<PemFiles>& tls = {});

    /// With the host "localhost" for TLS, else with the address.
    std::string Url(std::string_view target) const { return m_origin + std::string(target); }

private:
    std::vector<std::string> Configure(const std::optional<PemFiles>& tls) const;

    const TempDir m_folder;
    const std::uint16_t m_port = FreePort();
    const std::string m_origin;
    Process m_process;
};

}  // namespace wirehub::test
