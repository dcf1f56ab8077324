#pragma once

#include <vek/service_locator.h>
#include <vek/tracer.h>
#include <wirehub/tls_config.h>
#include <wirehub/trust_service.h>

#include <vector>

#include "tls/fingerprint.h"

namespace wirehub::tls {

/// Joins what OpenSSL found in a chain with what the host's trust service says of it.
/// One serves all the requests of a client, on any thread.
class VlxCertificatesChecker {
public:
    /// Throws when the service is there but gives no verifier.
    VlxCertificatesChecker(vek::IServiceLocator* locator, vek::ITracer* tracer, vek::string_view_t prefix,
                           ServerAuthenticationStrategy strategy);

    /// False when the service is missing or switched off; OpenSSL's findings then decide alone.
    bool HasVerifier() const noexcept { return static_cast<bool>(m_verifier); }

    /// Stands for the service's verdicts among the terms of a TLS session. A resumed handshake asks nobody, and the
    /// service may have changed its mind since: this one is unique, so no session outlives the checker that vouched.
    const Digest& SessionDigest() const noexcept { return m_sessionDigest; }

    /// Whether to accept `chain`, which starts with the leaf. The highest certificate that the service trusts becomes
    /// the anchor: an accepted chain is cut after it, and its status is cleared. `verdicts` gets the service's flags.
    bool CheckCertificatesByVlx(std::span<CertificateChainEntry>& chain, vek::string_t& verdicts) const noexcept;

private:
    using Chain = std::span<const CertificateChainEntry>;

    bool Judge(std::span<CertificateChainEntry>& chain, vek::string_t& verdicts) const;
    std::vector<std::uint32_t> VerifyTlsCertificates(Chain chain, vek::string_t& verdicts) const;
    bool AnchorVerdict(Chain chain) const;
    bool OpensslVerdict(Chain chain) const;

    const vek::objptr_t<vek::ITracer> m_tracer;
    vek::objptr_t<crypto::vlx::IVlxTlsVerifier> m_verifier;
    const Digest m_sessionDigest = MakeUniqueDigest();
};

}  // namespace wirehub::tls
