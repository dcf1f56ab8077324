#pragma once

#include <vek/pplx.h>

#include "tasks/scheduler.h"
#include "tls/host_key.h"

namespace wirehub::tls {

/// Gets a client certificate from the host in the middle of a handshake.
///
/// OpenSSL's first call suspends the handshake. The request then runs CreateClientCertificateTask and repeats the
/// handshake, and the second call installs what the host gave.
class ClientCertificateHelper {
public:
    using Callback = int (*)(SSL*, X509**, EVP_PKEY**);

    /// Both are borrowed.
    ClientCertificateHelper(vek::ITracer* tracer, IClientCertificateRequest* certificateRequest) noexcept
        : m_tracer(tracer), m_certificateRequest(certificateRequest) {}

    /// `callback` must lead to OnCallbackClientCertificate.
    void SetupClientCertificateInteractiveAuth(SSL_CTX* context, Callback callback) const;

    int OnCallbackClientCertificate(SSL* ssl, X509** certificate, EVP_PKEY** key) noexcept;

    /// Whether the handshake has stopped for CreateClientCertificateTask.
    bool IsAwaited() const noexcept { return m_state == State::kAwaited || m_state == State::kUnusable; }

    /// Asks the host. This object must outlive the task, which ends on `scheduler`.
    pplx::task<void> CreateClientCertificateTask(SSL* ssl, vek::string_view_t host, const vek::CancellationToken& token,
                                                 const tasks::TaskScheduler& scheduler);

    void Reset() noexcept;

private:
    enum class State {
        kIdle,
        kAwaited,
        kAnswered,
        kUnusable,  ///< The key cannot sign for this protocol; the next task says so.
    };

    using CertificateTask = pplx::task<vek::objptr_t<IClientCertificate>>;

    CertificateTask WaitForUserToProvideClientCertificate(const ClientCertificateRequestParameters& parameters,
                                                          const vek::CancellationToken& token,
                                                          const tasks::TaskScheduler& scheduler) const;
    void OnAnswered(const CertificateTask& answer, const vek::CancellationToken& token);
    int InstallReceivedCertificate(SSL* ssl, X509** certificate, EVP_PKEY** key);

    vek::ITracer* const m_tracer;
    IClientCertificateRequest* const m_certificateRequest;
    State m_state = State::kIdle;
    std::shared_ptr<const HostSigner> m_signer;
};

}  // namespace wirehub::tls
