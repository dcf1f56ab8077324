/*
 * Runs one revocation check as a chain of coroutines. Start judges the staple at once and spawns
 * Run, which calls CheckChain unless the staple has already settled the matter, and ends in
 * Finish. For each certificate AskInTurn tries the OCSP URLs and then, if need be, the CRL URLs,
 * and Fetch downloads what a query cannot answer by itself. The steps share m_certificate, m_url
 * and m_lastEndpoint, which say where the check stands and which Finish puts into the error
 * record. They need no lock because the steps run one after another.
 */
#include "revocation_check/engine/cert_revoke_request.h"

#include <wirehub/http_client.h>
#include <wirehub/http_result.h>

#include "http/common/headers.h"
#include "tasks/scoped_timeout.h"
#include "tasks/streams/container_buffer.h"
#include "tasks/task.h"
#include "vek/error/check.h"
#include "vek/error/guard.h"
#include "vek/network/mask_url.h"
#include "vek/scope_exit.h"
#include "vek/trace/prefixed_tracer.h"
#include "vek/trace/trace.h"

namespace wirehub::revocation {
namespace {

using vek::network::MaskUrl;

constexpr QueryRules kRules{.unaskedNotModified = vek::kInvalidResult};

// Good and Unknown both let the check go on; a failure or a revoked certificate makes further
// questions pointless.
bool EndsTheCheck(const Outcome& outcome) noexcept {
    return vek::Failed(outcome.result) || outcome.status == CertRevokeStatus::kRevoked;
}

// Both arguments are references, so the caller's frame has to keep the response and the sink alive
// until this has been awaited.
tasks::Async<> CopyBody(const streams::basic_istream& body, vek::IIO& sink) {
    std::vector<std::uint8_t> block(streams::basic_istream::kCopyBlockSize);
    for (;;) {
        const auto size = static_cast<std::uint32_t>(co_await body.read(block.data(), block.size()));
        if (size == 0)
            co_return;
        std::uint32_t written = 0;
        VEK_CHECK_RESULT(sink.Write(block.data(), size, written));
        // A sink that takes less than it was given would leave a truncated answer, so a short
        // write fails the transfer even when Write reports success.
        VEK_REQUIRE(written == size, vek::kOutOfSpace);
    }
}

}  // namespace

// Members are initialised in the order of the class, not of this list: m_helper and m_errors are
// built from m_services, m_tracer and m_context, which must stay declared ahead of them.
CertRevokeRequest::CertRevokeRequest(const EngineServices& services, vek::ITracer* tracer, const CheckRequest& request,
                                     std::optional<ProxySettings> proxySettings, const vek::CancellationToken& token)
    : m_services(services),
      m_tracer(vek::MakePrefixedTracer(tracer, vek::MakeInstanceTracerName("cc", this))),
      m_context(tracer, request, CertRevokeCheckContext::RootUrls::kIgnored),
      m_proxySettings(std::move(proxySettings)),
      m_cancellation(token) {
    if (request.policy == kCheckOcspStapling && m_context.Staple().empty())
        RequireStaple();
    VEK_TRACE_INFO(m_tracer) << "cert revoke request";
}

CertRevokeRequest::~CertRevokeRequest() {
    VEK_TRACE_INFO(m_tracer) << "~cert revoke request";
}

void CertRevokeRequest::RequireStaple() const {
    // A certificate that names no responder gets by with a warning, and the check goes on without
    // a staple.
    if (GetOcspResponderUrls(m_context.Server().certificate).empty()) {
        VEK_TRACE_WARNING(m_tracer)
            << "CheckPolicy::OcspStapling is set, ocspstappling was not received, but oscpUrls are empty";
        return;
    }
    VEK_TRACE_ERROR(m_tracer) << "CheckPolicy::OcspStapling is set, but stappling was not received";
    VEK_THROW(kCertificateUntrustedByOscpStappling);
}

pplx::task<Outcome> CertRevokeRequest::Start() {
    Outcome stapled;
    // This comes before the registration, so an exception here leaves nothing to undo.
    if (!m_context.Staple().empty())
        stapled = CheckOcspStapplingStatus(m_helper, m_context.Server(), m_context.Staple());

    // Registered before the spawn, since Run may reach Finish, and its Remove, before Spawn has
    // even returned. If Spawn throws, the scope guard takes the entry out again; once it has
    // succeeded, that is left to Finish.
    m_services.registry.Add(this);
    vek::ScopeExit unregister([this] { m_services.registry.Remove(this); });
    pplx::task<Outcome> task = tasks::Spawn(m_services.thread.GetScheduler(), Run(this, stapled));
    unregister.Dismiss();
    return task;
}

// Only asks for the end and returns without waiting for it; Wait and TimedWait tell when the check
// is over.
vek::result_t CertRevokeRequest::Cancel() {
    VEK_TRACE_INFO(m_tracer) << "Cancel from cert revoke facade";
    m_cancellation.RequestCancel();
    VEK_TRACE_INFO(m_tracer) << "~Cancel from cert revoke facade";
    return vek::kOk;
}

// Static, with the reference as a parameter, because a coroutine keeps its parameters in its
// frame: the request stays alive until Run ends, even if everyone else has let go of it. A member
// coroutine would hold no more than a bare this.
tasks::Async<Outcome> CertRevokeRequest::Run(vek::objptr_t<CertRevokeRequest> self, Outcome stapled) {
    Outcome outcome = stapled;
    try {
        if (!EndsTheCheck(stapled))
            outcome = co_await self->CheckChain();
    } catch (...) {
        // Turned into an outcome, so that Finish runs on this path too; otherwise waiters would
        // hang and the registry would keep the request.
        outcome = {vek::ManageException(self->m_tracer)};
    }
    self->Finish(outcome);
    co_return outcome;
}

tasks::Async<Outcome> CertRevokeRequest::CheckChain() {
    // The verdict is that of the last certificate that was asked about.
    std::optional<Outcome> last;
    // A certificate without URLs leaves `last` as it was. If none has any, `last` stays empty and
    // the check ends as Good.
    do {
        if (m_context.HasUrls(m_certificate))
            last = co_await CheckCurrentCertificateUrls();
        else
            VEK_TRACE_INFO(m_tracer) << "Cert  " << m_certificate << " doesnt have urls";
    } while (!(last && EndsTheCheck(*last)) && SwitchToNextCertificate());

    if (!last)
        VEK_TRACE_INFO(m_tracer) << "Certificate chain doesnt have urls";
    co_return last.value_or(Outcome{.status = CertRevokeStatus::kGood});
}

tasks::Async<Outcome> CertRevokeRequest::CheckCurrentCertificateUrls() {
    VEK_TRACE_INFO(m_tracer) << "Checking " << m_certificate << " certifiate";
    // Cleared so that an error met at this certificate is not reported with the address of a
    // server that was asked about the one before.
    m_url = {};
    m_lastEndpoint = {};
    const Outcome ocsp = co_await AskInTurn(Method::kOcsp, m_context.OcspUrls(m_certificate));
    // Only Unknown leads on to the CRLs. A failure here means that the last responder failed, and
    // it is returned as it is.
    if (vek::Failed(ocsp.result) || ocsp.status != CertRevokeStatus::kUnknown)
        co_return ocsp;
    co_return co_await AskInTurn(Method::kCrl, m_context.CrlUrls(m_certificate));
}

// Returns the first Good or Revoked, or else what the last URL gave. With two URLs, a failure
// followed by Good is Good, while Unknown followed by a failure is a failure. An empty list gives
// a default Outcome.
tasks::Async<Outcome> CertRevokeRequest::AskInTurn(Method method, const Urls& urls) {
    Outcome outcome;
    for (std::size_t index = 0; index < urls.size(); ++index) {
        m_url = urls[index];
        outcome = co_await TryToRequestCertStatus(method);
        if (vek::Failed(outcome.result))
            continue;
        if (outcome.status != CertRevokeStatus::kUnknown)
            break;
        VEK_TRACE_INFO(m_tracer) << "got status Unknown";
        if (index + 1 < urls.size())
            VEK_TRACE_INFO(m_tracer) << "switch to next " << (method == Method::kOcsp ? "ocsp" : "crl") << " url "
                                     << MaskUrl(urls[index + 1]);
    }
    co_return outcome;
}

tasks::Async<Outcome> CertRevokeRequest::TryToRequestCertStatus(Method method) {
    try {
        const bool ocsp = method == Method::kOcsp;
        VEK_TRACE_DEBUG(m_tracer) << " TryToRequestCertStatusUsing" << (ocsp ? "Ocsp" : "Crl") << "Async "
                                  << MaskUrl(m_url);
        const auto query = (ocsp ? MakeOcspQuery : MakeCrlQuery)(m_helper, kRules, m_context.At(m_certificate), m_url);
        // An answer that is already at hand saves the request altogether.
        if (const std::optional<Outcome> known = query->TryWithoutDownload())
            co_return *known;
        // Awaited here rather than handed on, because Fetch uses the query by reference and its
        // exceptions have to reach the handler below, which lets AskInTurn try the next URL.
        co_return co_await Fetch(*query);
    } catch (...) {
        co_return Outcome{vek::ManageException(m_tracer)};
    }
}

tasks::Async<Outcome> CertRevokeRequest::Fetch(StatusQuery& query) {
    Download download = query.PrepareDownload();
    // The engine's time-outs watch for silence; a server that sends a byte now and then is held to this one.
    const vek::CancellationSource limit(m_cancellation.GetToken());
    const tasks::ScopedTimeout whole(m_services.thread, limit, m_tracer.get(), kDownloadTimeoutMs);
    // The request gets the token of `limit`, which is cancelled both by the time-out above and
    // through m_cancellation.
    const auto request = m_services.client.Request(MakeParameters(download), limit.GetToken(), m_tracer.get());
    http::engine::HttpResponsePtr response;
    try {
        response = co_await tasks::Await(request, m_services.thread.GetScheduler());
        // Noted before the body is read, so that a transfer that breaks off halfway is still
        // reported with its server.
        m_lastEndpoint = response->serverEndpoint;
        co_await CopyBody(response->body, *download.sink);
    } catch (...) {
        vek::result_t result = vek::ManageException(m_tracer);
        // Both the time-out and the caller end the transfer by cancellation. If m_cancellation was
        // not asked to cancel, it was the time-out, and the result is changed to say so.
        if (result == vek::kOperationCancelled && !m_cancellation.IsCancellationRequested())
            result = vek::kOperationTimeout;
        co_return query.OnTransferFailed(result);
    }
    const vek::string_view_t contentType = http::FindHeaderValue(response->headers, "Content-Type");
    co_return query.OnResponse({response->statusCode, response->headers, http::StripHeaderParameters(contentType)});
}

// Moves the body and the headers out of `download`, so it can serve one request only; the sink
// stays behind for CopyBody.
http::engine::HttpRequestParameters CertRevokeRequest::MakeParameters(Download& download) const {
    using Body = streams::container_buffer<vek::bytes_t>;
    return {.url = vek::string_t(m_url),
            .method = download.method,
            .requestTimeout = kDownloadTimeoutMs,
            .connectTimeout = kDownloadTimeoutMs,
            .body = streams::basic_istream(
                Body::create(std::move(download.body), streams::in, m_services.thread.GetScheduler())),
            .headers = std::move(download.headers),
            .maxRedirectsCount = http_client::kDefaultMaxRedirects,
            .customProxySettings = m_proxySettings};
}

bool CertRevokeRequest::SwitchToNextCertificate() {
    // With three certificates the index goes 0, 1, 2 and then stays at 2, so it remains valid for
    // Finish. The comparison relies on a chain of at least one.
    if (m_certificate + 1 == m_context.Size())
        return false;
    m_context.TraceSwitch(m_tracer.get(), m_certificate, m_certificate + 1);
    ++m_certificate;
    return true;
}

// Records only the outcome that ended the check; failures that a later URL made good do not get
// here. m_done comes last, so whoever waits finds the errors reported and the request out of the
// registry. Run's own reference keeps the object alive past Remove.
void CertRevokeRequest::Finish(const Outcome& outcome) noexcept {
    if (EndsTheCheck(outcome)) {
        m_errors.Add(vek::Failed(outcome.result) ? outcome.result : kServerCertificateIsRevoked,
                     {m_certificate, !m_context.Staple().empty(), m_url, m_lastEndpoint});
    }
    VEK_TRACE_INFO(m_tracer) << " all done {";
    m_errors.ReportHttpsErrors();
    m_services.registry.Remove(this);
    m_done.Set();
    VEK_TRACE_INFO(m_tracer) << " all done }";
}

}  // namespace wirehub::revocation
