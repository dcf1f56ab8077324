#include "support/apache.h"

#include <unistd.h>

#include <sstream>

namespace wirehub::test {

Apache::Apache(const Kdc& kdc, const std::optional<PemFiles>& tls)
    : m_origin((tls ? "https://localhost:" : "http://127.0.0.1:") + std::to_string(m_port)),
      m_process(Configure(tls),
                {.environment = kdc.ServerEnvironment(), .server = true, .logs = {m_folder / "apache.log"}}) {
    m_process.WaitUntilListening(m_port);
}

std::vector<std::string> Apache::Configure(const std::optional<PemFiles>& tls) const {
    std::ostringstream text;
    for (const char* name :
         {"mpm_event", "authn_core", "authz_core", "authz_user", "auth_gssapi", "headers", "reflector", "ssl"})
        text << "LoadModule " << name << "_module /usr/lib/apache2/modules/mod_" << name << ".so\n";
    if (::geteuid() == 0)
        text << "User nobody\nGroup nogroup\n";
    text << "Listen 127.0.0.1:" << m_port << '\n';
    if (tls)
        text << "SSLEngine on\nSSLCertificateFile " << tls->chain << "\nSSLCertificateKeyFile " << tls->key << '\n';
    text << R"(ServerName localhost
PidFile apache.pid
DefaultRuntimeDir .
DocumentRoot .
ErrorLog apache.log
Mutex pthread
KeepAliveTimeout 60
<Location />
    SetHandler reflector
    AuthType GSSAPI
    AuthName test
    Require valid-user
    Header set X-User expr=%{REMOTE_USER}
</Location>
<Location /basic>
    GssapiBasicAuth On
    GssapiBasicAuthMech krb5
</Location>
<Location /ntlm>
    GssapiAllowedMech ntlmssp
    GssapiConnectionBound On
</Location>
<Location /kerberos>
    GssapiAllowedMech krb5
    GssapiConnectionBound On
</Location>
<Location /negotiate>
    GssapiConnectionBound On
</Location>
)";
    return {"apache2", "-X", "-d", m_folder.Path(), "-f", m_folder.Write("apache.conf", text.str())};
}

}  // namespace wirehub::test
