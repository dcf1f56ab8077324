#pragma once

#include "http/curl/client/client_context.h"
#include "http/curl/request/pending_operation.h"
#include "http/curl/tls/verification_log.h"
#include "tls/certificate_chain_info.h"
#include "tls/fingerprint.h"

namespace wirehub::http_client {

/// Keeps a request from a server until the revocation checker has found its chain good.
///
/// libcurl cannot be made to wait between a handshake and the request, and the checker's downloads may need the
/// processing thread. So a connection whose chain has no verdict is closed unused. After a good verdict the request
/// connects again, and goes on if it is shown the same chain.
class RevocationCheck {
public:
    /// Throws when the host has a checker that lacks the interface for requests.
    RevocationCheck(const RequestLog& log, ClientContext& client, const CurlRequestParameters& request,
                    const RequestTarget& target, VerificationLog& findings);
    ~RevocationCheck();

    /// 0 when nothing is checked.
    CheckPolicy Policy() const noexcept { return m_policy; }

    /// Whether the connection may be used. If not, it is refused unless NeedsVerdict. Throws without a checker.
    bool CheckCertificateRevocation(SSL* ssl, tls::CertificateChainInfo chain);
    bool NeedsVerdict() const noexcept { return !m_chain.IsEmpty(); }

    /// Asks the checker, as of `time`. Await the operation, then call OnStopRevocationCheck.
    PendingOperation& StartRevocationCheck(vek::datetime::DateTime time);

    /// Gives kOk for a good chain, else the request's result.
    vek::result_t OnStopRevocationCheck();

private:
    class AsyncRevocationProxyCallback;

    void FindChecker();
    bool FailForMissingStaple(const tls::CertificateChainInfo& chain);

    const RequestLog m_log;
    ClientContext& m_client;
    const ClientSettings& m_settings;
    const RequestTarget& m_target;
    VerificationLog& m_findings;
    vek::objptr_t<ICertificatesRevocationChecker2> m_checker;
    CheckPolicy m_policy = 0;

    tls::CertificateChainInfo m_chain;  ///< The one that needs a verdict.
    vek::bytes_t m_staple;
    vek::objptr_t<AsyncRevocationProxyCallback> m_callback;
    std::vector<tls::Digest> m_goodChains;
    std::uint32_t m_unusedConnections = 0;  ///< In a row.
};

}  // namespace wirehub::http_client
