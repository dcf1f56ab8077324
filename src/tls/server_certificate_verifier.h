#pragma once

#include <wirehub/https_errors.h>

#include "tls/certificate_chain_info.h"
#include "tls/tls_policy.h"
#include "tls/vlx_certificates_checker.h"

namespace wirehub::tls {

/// The server that a request is connecting to.
struct VerificationTarget {
    vek::network::IpEndpoint endpoint;
    vek::string_t url;
    HttpMethod method = HttpMethod::kGet;

    /// The name that the certificate must bear.
    vek::string_t host;
};

/// The body of OpenSSL's verify callback for the module's own HTTP stack.
///
/// OpenSSL calls once for each error and once for each certificate, from the top of the chain down. The module's own
/// rules end the handshake at once. OpenSSL's errors are only recorded, and weighed when the leaf is reached, where the
/// trust service and the host's handler may overrule them.
class ServerCertificateVerifier {
public:
    /// Everything is borrowed; `trustChecker` may be null.
    ServerCertificateVerifier(vek::ITracer* tracer, const TlsPolicy& policy, const VlxCertificatesChecker* trustChecker,
                              const VerificationTarget& target, HttpsErrors& errors);

    /// False ends the handshake.
    bool VerifyCallback(bool preverifyOk, X509_STORE_CTX* verification) noexcept;

    /// Makes `code` the result and adds it to the request's errors. `chain` may be null.
    void AddVerificationResult(vek::result_t code, const STACK_OF(X509) * chain, std::size_t depth);

    /// Forgets the handshake.
    void Reset() noexcept { m_state = {}; }

    std::optional<vek::result_t> VerificationResult() const noexcept { return m_state.verificationResult; }
    const CertificateChainInfo& ChainInfo() const noexcept { return m_state.chainInfo; }
    const vek::string_t& VlxVerdicts() const noexcept { return m_state.vlxVerdicts; }
    bool SkipsRevocation() const noexcept { return m_state.skipRevocation; }

private:
    /// What OpenSSL says in one call.
    struct Call {
        bool preverifyOk;
        int error;
        X509* certificate;
        const STACK_OF(X509) * chain;
        std::size_t chainSize;
        std::size_t depth;

        bool IsTop() const noexcept { return depth + 1 == chainSize; }
    };

    struct State {
        std::vector<std::uint32_t> statuses;  ///< By depth.
        std::optional<vek::result_t> verificationResult;
        CertificateChainInfo chainInfo;
        vek::string_t vlxVerdicts;
        bool opensslErrorSeen = false;
        bool leafReached = false;
        bool ignoreAdditionalCallbacks = false;
        bool skipRevocation = false;
    };

    bool Verify(const Call& call);
    void NoteCall(const Call& call);
    void RecordOpensslError(const Call& call);
    bool CheckSubject(const Call& call);
    bool CheckStrength(const Call& call);
    bool CheckPurpose(const Call& call);
    bool Decide(const Call& call);
    bool AskTrustChecker(std::span<CertificateChainEntry>& chain);
    bool AskHandler(std::span<const CertificateChainEntry> chain);

    vek::ITracer* const m_tracer;
    const TlsPolicy& m_policy;
    const TlsSettings& m_settings = m_policy.Settings();
    const VlxCertificatesChecker* const m_trustChecker;
    const VerificationTarget& m_target;
    HttpsErrors& m_errors;
    State m_state;
};

}  // namespace wirehub::tls
