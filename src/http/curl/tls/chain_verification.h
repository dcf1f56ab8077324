#pragma once

#include "http/curl/tls/verification_log.h"
#include "tls/certificate_chain_info.h"

namespace wirehub::http_client {

/// What the verification of one handshake leaves for the steps after it.
struct VerifiedChain {
    /// The certificates to ask the revocation checker about; none for a resumed session.
    tls::CertificateChainInfo certificates;
    bool certificateHandlerCheckedRevocation = false;
    vek::string_t vlxVerdicts;
};

/// Judges the chain of one handshake.
///
/// OpenSSL runs to its end first, while its findings are only collected, so that none can come after the decision.
/// Then the module's own rules apply, which nobody can overrule. OpenSSL's findings can be: by the trust service, and
/// last by the host's handler.
class ChainVerification {
public:
    ChainVerification(const RequestLog& log, IHttpClient* client, const CurlRequestParameters& request,
                      const RequestTarget& target, VerificationLog& findings);

    bool Run(X509_STORE_CTX* verification, VerifiedChain& verified);

private:
    struct OpensslError {
        std::size_t depth;
        int code;
    };

    static int VerifyCallback(int preverifyOk, X509_STORE_CTX* verification) noexcept;
    void CollectChain(const STACK_OF(X509) * chain);
    void RecordOpensslError(const OpensslError& error);
    bool CheckSubject();
    bool CheckCertificate(std::size_t depth);
    bool Decide(VerifiedChain& verified);
    bool VlxCheckChain(vek::string_t& verdicts);
    bool OnHttpsValidateCertificates(bool overallStatusOk);
    std::vector<CertificateChainEntry> MakeEntries() const;
    bool Refuse(vek::result_t code, std::size_t depth);

    const RequestLog m_log;
    IHttpClient* const m_client;
    const CurlRequestParameters& m_request;
    const CurlTlsSettings& m_settings = *m_request.settings.tls;
    const RequestTarget& m_target;
    VerificationLog& m_findings;

    std::vector<OpensslError> m_opensslErrors;
    tls::CertificateChainInfo m_passed;
    const STACK_OF(X509) * m_certificates = nullptr;
    vek::vector_t<ChainCertificate> m_chain;  ///< By depth: the leaf first.
    bool m_verificationErrorSeen = false;
    bool m_nameMismatch = false;
    vek::result_t m_timeError = vek::kOk;
};

}  // namespace wirehub::http_client
