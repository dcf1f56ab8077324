#pragma once

#include <list>

#include "support/nginx.h"
#include "support/ocsp_responder.h"
#include "support/openssl_server.h"

namespace wirehub::test {

enum class RevocationMethod { kStaple, kOcsp, kCrl };

/// A small PKI at work on loopback: three HTTPS servers under one root, of which only the first deserves trust, and the
/// real programs that say so by one method. A staple speaks only of a server, so authorities then publish CRLs.
class RevocationSite {
public:
    struct Server {
        Certificate certificate;
        std::string staple;  ///< Empty unless the method is kStaple.
        std::unique_ptr<OpenSslServer> program;

        std::string Url() const { return program->Url(); }
    };

    explicit RevocationSite(RevocationMethod method);

    const Server& Good() const { return m_servers[0]; }
    const Server& Revoked() const { return m_servers[1]; }
    /// Its own certificate is good, but that of its issuer is revoked.
    const Server& UnderRevokedAuthority() const { return m_servers[2]; }

    /// The root, in PEM.
    std::filesystem::path CaFile() const { return m_folder / "root.crt"; }

    /// Leaves only the HTTPS servers running.
    void StopAuthorities();

private:
    /// Where an authority says what it has revoked; nowhere, when servers staple it.
    struct Outlet {
        RevocationMethod method;
        std::uint16_t id;  ///< The responder's port, or the name of the CRL.
        CertificateSpec spec;
    };

    Outlet MakeOutlet(RevocationMethod method) const;
    void Publish(const Outlet& outlet, const Certificate& authority, const OcspResponderOptions& statuses);
    void AddServer(const Certificate& certificate, std::optional<OcspStatus> stapled);

    TempDir m_folder;
    std::optional<Nginx> m_crlServer;
    std::list<OcspResponder> m_responders;
    std::vector<Server> m_servers;
};

}  // namespace wirehub::test
