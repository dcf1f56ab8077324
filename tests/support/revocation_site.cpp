/*
 * Issues a root, two authorities under it and a certificate for each of three servers, and starts
 * the programs that tell their status. For each authority, MakeOutlet settles the address first,
 * because the certificates issued next must carry it, and Publish follows last, because the
 * statuses name those finished certificates. AddServer then starts a server and, with staples,
 * gives it a response made in advance. The accessors in the class pick servers by index, so the
 * order of the AddServer calls matters.
 */
#include "support/revocation_site.h"

namespace wirehub::test {

RevocationSite::RevocationSite(RevocationMethod method) {
    const bool staples = method == RevocationMethod::kStaple;
    // Staples need this server too, as the root's outlet is then a CRL. MakeOutlet and Publish
    // dereference m_crlServer, so it has to exist before either is called.
    if (method != RevocationMethod::kOcsp)
        m_crlServer.emplace(NginxOptions{.directives = "default_type application/pkix-crl;"});

    const Certificate root = Certificate::Root();
    m_folder.Write(CaFile().filename(), root.Pem());
    const Outlet ofRoot = MakeOutlet(staples ? RevocationMethod::kCrl : method);
    const Certificate authority = root.IssueCa(ofRoot.spec);
    const Certificate revokedAuthority = root.IssueCa(ofRoot.spec);
    Publish(ofRoot, root, {.good = {authority}, .revoked = {revokedAuthority}});

    // With staples this outlet has a default spec and Publish does nothing for it, so the servers'
    // certificates name no place to ask.
    const Outlet ofAuthority = MakeOutlet(method);
    const Certificate good = authority.Issue(ofAuthority.spec);
    const Certificate revoked = authority.Issue(ofAuthority.spec);
    Publish(ofAuthority, authority, {.good = {good}, .revoked = {revoked}});

    const auto staple = [staples](OcspStatus status) { return staples ? std::optional(status) : std::nullopt; };
    AddServer(good, staple(OcspStatus::kGood));
    AddServer(revoked, staple(OcspStatus::kRevoked));
    // Issued without a spec: this certificate points to no outlet, and only the one above it is
    // revoked.
    AddServer(revokedAuthority.Issue(), staple(OcspStatus::kGood));
}

void RevocationSite::StopAuthorities() {
    m_crlServer.reset();
    m_responders.clear();
}

RevocationSite::Outlet RevocationSite::MakeOutlet(RevocationMethod method) const {
    // For a CRL the port number is merely a name: 40001 gives the path "/40001" here and the entry
    // "40001" in Publish.
    Outlet outlet{method, FreePort()};
    if (method == RevocationMethod::kOcsp)
        outlet.spec = CheckedAt({OcspResponder::Url(outlet.id)});
    else if (method == RevocationMethod::kCrl)
        outlet.spec = CheckedAt({}, {m_crlServer->Url("/" + std::to_string(outlet.id))});
    return outlet;
}

void RevocationSite::Publish(const Outlet& outlet, const Certificate& authority, const OcspResponderOptions& statuses) {
    if (outlet.method == RevocationMethod::kOcsp)
        m_responders.emplace_back(outlet.id, authority, statuses);
    else if (outlet.method == RevocationMethod::kCrl)
        m_crlServer->Publish(std::to_string(outlet.id), authority.MakeCrl({.revoked = statuses.revoked}));
}

void RevocationSite::AddServer(const Certificate& certificate, std::optional<OcspStatus> stapled) {
    const std::string staple = stapled ? certificate.MakeOcspResponse({.status = *stapled}) : "";
    std::vector<std::string> options;
    // The count is taken before the push, so the files are staple0, staple1 and staple2, and none
    // overwrites another.
    if (stapled)
        options = {"-status_file", m_folder.Write("staple" + std::to_string(m_servers.size()), staple)};
    m_servers.push_back({certificate, staple, std::make_unique<OpenSslServer>(certificate, options)});
}

}  // namespace wirehub::test
