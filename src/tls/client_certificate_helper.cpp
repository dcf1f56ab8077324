/*
 * Answers OpenSSL's request for a client certificate by asking the host in the middle of a
 * handshake. The first callback only marks the helper as awaited and suspends the handshake.
 * CreateClientCertificateTask then sends the host the server's name and accepted issuers, and
 * OnAnswered stores a signer that holds the chosen certificate. When the handshake is repeated,
 * the callback installs the chain with a key that signs through that signer. m_state carries the
 * exchange from step to step.
 */
#include "tls/client_certificate_helper.h"

#include <openssl/err.h>

#include "crypto/bio.h"
#include "crypto/certificates.h"
#include "crypto/der.h"
#include "crypto/trace.h"
#include "vek/error/guard.h"
#include "vek/text/utf.h"

namespace wirehub::tls {
namespace {

// The answers of OpenSSL's client-certificate callback.
constexpr int kSuspend = -1;
constexpr int kNoCertificate = 0;
constexpr int kCertificateSet = 1;

/// What the host's Sign can make. Left to itself, OpenSSL would choose RSA-PSS.
constexpr const char* kHostSignatureAlgorithms =
    "ECDSA+SHA256:ECDSA+SHA384:ECDSA+SHA512:RSA+SHA256:RSA+SHA384:RSA+SHA512:DSA+SHA256:DSA+SHA384:DSA+SHA512:"
    "ECDSA+SHA1:RSA+SHA1:DSA+SHA1";

/// Turns the host's answer, or the request's cancellation, into the end of a task.
class ClientCertificateRequestCallback final : public vek::Implements<IClientCertificateRequestCallback> {
public:
    using Event = pplx::task_completion_event<vek::objptr_t<IClientCertificate>>;

    ClientCertificateRequestCallback(vek::ITracer* tracer, Event event) : m_tracer(tracer), m_event(std::move(event)) {}

    // Runs once nobody holds the object, answered or not. The cancellation callback captures
    // `this`, so it goes before anything else. Fail changes nothing after an answer, because a
    // task_completion_event keeps its first outcome.
    ~ClientCertificateRequestCallback() override {
        VEK_TRACE_INFO(m_tracer) << "~ClientCertificateRequestCallback " << this;
        m_cancellation.reset();
        vek::Guard(m_tracer, [this] {
            // No answer can come any more.
            Fail(vek::kOperationCancelled);
            if (m_controller)
                m_controller->Wait();
        });
    }

    void Start(IClientCertificateRequest& request, const ClientCertificateRequestParameters& parameters,
               const vek::CancellationToken& token) {
        // The host gets `this` as its callback. The controller is fetched before the token is
        // hooked up, because Cancel reads it.
        VEK_CHECK_RESULT(request.RequestCertificate(parameters, this, m_controller.put()));
        m_cancellation.emplace(token, [this] { Cancel(); });
    }

    vek::result_t OnCertificateRequestCompleted(vek::result_t result, IClientCertificate* certificate) override {
        VEK_TRACE_INFO(m_tracer) << "OnCertificateRequestCompleted " << this << " " << MakeHttpResultFormatter(result)
                                 << " : " << certificate;
        return vek::Guard(m_tracer, [&] {
            // Success without a certificate counts as kNotFound, so the task never yields null.
            if (vek::Failed(result) || !certificate)
                Fail(vek::Failed(result) ? result : vek::kNotFound);
            else
                m_event.set(certificate);
        });
    }

private:
    void Fail(vek::result_t result) const { m_event.set_exception(vek::ResultCodeException(result)); }

    void Cancel() noexcept {
        VEK_TRACE_INFO(m_tracer) << "ClientCertificateRequestCallback " << this << " canceling"
                                 << (m_controller ? "" : ", but no controller is available");

        // Copies, because the host may release this object from within Cancel.
        const auto tracer = m_tracer;
        const auto controller = m_controller;
        const Event event = m_event;
        vek::Guard(tracer, [&] { return controller ? controller->Cancel() : vek::kOk; });
        vek::Guard(tracer, [&] { event.set_exception(vek::ResultCodeException(vek::kOperationCancelled)); });
    }

    const vek::objptr_t<vek::ITracer> m_tracer;
    const Event m_event;
    vek::objptr_t<vek::IRequestController> m_controller;
    std::optional<vek::CancellationCallback> m_cancellation;
};

// The text serves the trace alone. RFC 2253 order puts the last part first: C=US, O=Example,
// CN=Root reads CN=Root,O=Example,C=US.
vek::string_t X509NameToText(const X509_NAME* name) {
    const crypto::BioPtr bio = crypto::MakeMemoryBio();
    X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253);
    return vek::string_t(crypto::MemoryBioText(bio.get()));
}

ClientCertificateRequestParameters MakeParameters(vek::ITracer* tracer, SSL* ssl, vek::string_view_t host) {
    ClientCertificateRequestParameters parameters{.serverName = vek::text::ToWide(host)};
    vek::string_t texts;
    const STACK_OF(X509_NAME)* names = SSL_get_client_CA_list(ssl);
    // sk_X509_NAME_num gives -1 for a null list, so a server that names no issuers leaves the
    // parameters without any.
    for (int index = 0; index < sk_X509_NAME_num(names); ++index) {
        if (const X509_NAME* name = sk_X509_NAME_value(names, index)) {
            // Must precede the push_back, since the separator depends on whether a name was stored
            // before.
            texts.append(parameters.issuerDistinguishedNames.empty() ? "" : ", ").append(X509NameToText(name));
            parameters.issuerDistinguishedNames.push_back(crypto::ToDer(i2d_X509_NAME, name));
        }
    }
    VEK_TRACE_DEBUG(tracer) << "ClientCertificateRequestParameters serverName '" << host
                            << "' issuerDistinguishedNames: [" << texts << "]";
    return parameters;
}

void InstallChain(vek::ITracer* tracer, SSL* ssl, X509* leaf, std::span<const vek::bytes_t> chain) {
    std::vector<crypto::X509Ptr> issuers;
    // The caller has parsed entry 0 as the leaf: a chain of three gives two issuers here, a chain
    // of one none.
    for (std::size_t index = 1; index < chain.size(); ++index) {
        const X509* issuer = issuers.emplace_back(ssl_helpers::ParseDerCertificate(tracer, chain[index])).get();
        VEK_TRACE_DEBUG(tracer) << "chain client certificate [" << index << "]: " << crypto::CertificatePem{issuer};
    }

    // OpenSSL keeps a chain for each type of key and adds to that of the latest leaf, so the leaf must come first.
    SSL_certs_clear(ssl);
    VEK_CHECK(SSL_use_certificate(ssl, leaf) == 1, crypto::SslError());
    for (const crypto::X509Ptr& issuer : issuers)
        VEK_CHECK(SSL_add1_chain_cert(ssl, issuer.get()) == 1, crypto::SslError());
}

}  // namespace

void ClientCertificateHelper::SetupClientCertificateInteractiveAuth(SSL_CTX* context, Callback callback) const {
    VEK_TRACE_INFO(m_tracer) << "SetupClientCertificateInteractiveAuth " << m_certificateRequest;
    VEK_CHECK(SSL_CTX_set1_client_sigalgs_list(context, kHostSignatureAlgorithms) == 1, crypto::SslError());
    SSL_CTX_set_client_cert_cb(context, callback);
}

// After the first call an absent m_signer, left so by a failed or cancelled request, gives
// kNoCertificate, and so does an installation that throws.
int ClientCertificateHelper::OnCallbackClientCertificate(SSL* ssl, X509** certificate, EVP_PKEY** key) noexcept {
    VEK_TRACE_INFO(m_tracer) << "OnCallbackClientCertificate " << this;
    if (m_state == State::kIdle) {
        m_state = State::kAwaited;
        VEK_TRACE_INFO(m_tracer) << "waiting for client certificate";
        return kSuspend;
    }
    VEK_TRACE_DEBUG(m_tracer) << "client certificate was received";
    int answer = kNoCertificate;
    // Errors left in OpenSSL's queue could be taken for a failure of the handshake itself, so they
    // are cleared.
    if (m_signer &&
        vek::Failed(vek::Guard(m_tracer, [&] { answer = InstallReceivedCertificate(ssl, certificate, key); })))
        ERR_clear_error();
    return answer;
}

pplx::task<void> ClientCertificateHelper::CreateClientCertificateTask(SSL* ssl, vek::string_view_t host,
                                                                      const vek::CancellationToken& token,
                                                                      const tasks::TaskScheduler& scheduler) {
    try {
        VEK_REQUIRE(m_state != State::kUnusable, kUnexpectedTlsProtocol,
                    "The server chose TLS 1.3, where the host can sign with an EC client key only");
        // The continuation takes the task and not its value, so it runs after a failure too, and
        // OnAnswered can leave kAwaited then as well.
        return WaitForUserToProvideClientCertificate(MakeParameters(m_tracer, ssl, host), token, scheduler)
            .then([this, token](const CertificateTask& answer) { OnAnswered(answer, token); }, scheduler);
    } catch (...) {
        // Without this IsAwaited would stay true. The caller gets a failure at this stage as a
        // failed task, just like a later one.
        m_state = State::kAnswered;
        return pplx::task_from_exception<void>(std::current_exception(), scheduler);
    }
}

// Makes the next handshake ask the host again. Keys already handed to OpenSSL hold the signer
// weakly, so they stop signing once it is gone.
void ClientCertificateHelper::Reset() noexcept {
    m_state = State::kIdle;
    m_signer.reset();
}

ClientCertificateHelper::CertificateTask ClientCertificateHelper::WaitForUserToProvideClientCertificate(
    const ClientCertificateRequestParameters& parameters, const vek::CancellationToken& token,
    const tasks::TaskScheduler& scheduler) const {
    VEK_TRACE_INFO(m_tracer) << "WaitForUserToProvideClientCertificate " << this << " for " << m_certificateRequest;
    const ClientCertificateRequestCallback::Event event;
    // No reference is kept here: the callback lives as long as the host holds it. If the host
    // drops it unanswered, its destructor ends the task with kOperationCancelled.
    vek::MakeObject<ClientCertificateRequestCallback>(m_tracer, event)->Start(*m_certificateRequest, parameters, token);
    return CertificateTask(event, scheduler);
}

void ClientCertificateHelper::OnAnswered(const CertificateTask& answer, const vek::CancellationToken& token) {
    m_state = State::kAnswered;
    VEK_REQUIRE(!token.IsCancellationRequested(), vek::kOperationCancelled);
    // get() rethrows the host's failure, which leaves m_signer as it was.
    m_signer = std::make_shared<HostSigner>(m_tracer, answer.get(), token);
    VEK_TRACE_INFO(m_tracer) << "ClientCertificateHelper CreateClientCertificateTask done: "
                             << m_signer->certificate.get();
}

int ClientCertificateHelper::InstallReceivedCertificate(SSL* ssl, X509** certificate, EVP_PKEY** key) {
    vek::vector_t<vek::bytes_t> chain;
    VEK_CHECK_RESULT(m_signer->certificate->GetCertificateChain(chain));
    VEK_CHECK(!chain.empty(), "The client certificate chain is empty");
    crypto::X509Ptr leaf = ssl_helpers::ParseDerCertificate(m_tracer, chain.front());
    VEK_TRACE_DEBUG(m_tracer) << "leaf client certificate: " << crypto::CertificatePem{leaf.get()};

    crypto::KeyPtr hostKey = MakeHostKey(leaf.get(), m_signer);
    // TLS 1.3 allows no PKCS#1 v1.5 signature in the handshake, the only RSA form in
    // kHostSignatureAlgorithms, and no DSA. That leaves EC keys.
    if (SSL_version(ssl) >= TLS1_3_VERSION && EVP_PKEY_get_base_id(hostKey.get()) != EVP_PKEY_EC) {
        // OpenSSL would go on without a certificate, and leave the caller to guess why the server turns it away.
        m_state = State::kUnusable;
        return kSuspend;
    }
    // Comes before both pointers are released: if it throws, the handles still free them. On
    // kCertificateSet OpenSSL takes over the two references.
    InstallChain(m_tracer, ssl, leaf.get(), chain);
    *certificate = leaf.release();
    *key = hostKey.release();
    return kCertificateSet;
}

}  // namespace wirehub::tls
