#include "http/common/client_records.h"
#include "http/common/headers.h"
#include "http/curl/client/http_client_impl.h"
#include "http/curl/request/request_controller.h"
#include "http/curl/request/request_target.h"
#include "revocation/status_query.h"
#include "vek/error/guard.h"
#include "vek/io/memory_io.h"

namespace wirehub::http_client {
namespace {

using revocation::Outcome;
using revocation::StatusQuery;
using vek::network::MaskUrl;

constexpr revocation::QueryRules kRules{.unaskedNotModified = vek::kInvalidState};

void Report(IRevokationRequestCallback& callback, const Outcome& outcome) {
    if (vek::Failed(outcome.result))
        callback.OnRevokationRequestFailed(outcome.result);
    else
        callback.OnRevokationRequestCompleted(outcome.status);
}

/// Ends the download of an OCSP answer or a CRL.
class RevocationRequestCallback final : public vek::Implements<IHttpRequestCompletionHandler> {
public:
    RevocationRequestCallback(std::unique_ptr<StatusQuery> query, IRevokationRequestCallback* callback) noexcept
        : m_query(std::move(query)), m_callback(callback) {}

    void RequestCompleted(const RequestCompletion& completion) override {
        const vek::result_t result = MapResultForCallback(completion.result);
        const Outcome outcome = vek::Failed(result)
                                    ? m_query->OnTransferFailed(result)
                                    : m_query->OnResponse({completion.statusCode, completion.headers,
                                                           http::StripHeaderParameters(completion.contentType)});
        // A file that the cache did not take is gone before anybody hears of the end.
        m_query.reset();
        Report(*m_callback, outcome);
    }

    void OnExtendedRequestInfo(const RequestCompletion& completion) override {
        if (const auto handler = vek::TryQueryInterface<IExtendedRequestInfoHandler>(m_callback.get()))
            handler->OnExtendedRequestInfo(completion.connection);
    }

private:
    std::unique_ptr<StatusQuery> m_query;
    const vek::objptr_t<IRevokationRequestCallback> m_callback;
};

}  // namespace

vek::result_t HttpClientImpl::TryToRequestCertStatusUsingOcspAsync(const Question& question,
                                                                   IHttpRequestController** controller) {
    return vek::Guard(m_tracer, kTag, [&] {
        VEK_TRACE_DEBUG(m_tracer) << kTag << "Req " << this << " TryToRequestCertStatusUsingOcspAsync "
                                  << MaskUrl(question.url);
        const revocation::CertRevokeHelper helper(m_context.host.Locator(), m_tracer, question.cache);
        std::unique_ptr<StatusQuery> query;
        const vek::result_t made =
            vek::Guard(m_tracer, kTag, [&] { query = MakeOcspQuery(helper, kRules, question.subject, question.url); });
        if (query)
            return Ask(std::move(query), question, controller);
        question.callback->OnRevokationRequestFailed(made);
        return vek::kFalse;
    });
}

vek::result_t HttpClientImpl::TryToRequestCertStatusUsingCrlAsync(const Question& question,
                                                                  IHttpRequestController** controller) {
    return vek::Guard(m_tracer, kTag, [&] {
        VEK_TRACE_DEBUG(m_tracer) << kTag << "Req " << this << " TryToRequestCertStatusUsingCrlAsync "
                                  << MaskUrl(question.url);
        const revocation::CertRevokeHelper helper(m_context.host.Locator(), m_tracer, question.cache);
        return Ask(MakeCrlQuery(helper, kRules, question.subject, question.url), question, controller);
    });
}

void HttpClientImpl::CheckOcspStapplingStatus(ICertRevokeCache* cache, vek::bytes_view_t staple,
                                              const revocation::Subject& server, IRevokationRequestCallback* callback) {
    const revocation::CertRevokeHelper helper(m_context.host.Locator(), m_tracer, cache);
    Report(*callback, revocation::CheckOcspStapplingStatus(helper, server, staple));
}

vek::result_t HttpClientImpl::Ask(std::unique_ptr<StatusQuery> query, const Question& question,
                                  IHttpRequestController** controller) {
    std::optional<Outcome> outcome = query->TryWithoutDownload();
    // Many authorities name an LDAP address first; like any other dead address, it must leave the next one its turn.
    if (!outcome && !HasScheme(question.url, redirect_protocols::kAll))
        outcome = query->OnTransferFailed(kUnsupportedProtocol);
    if (outcome) {
        Report(*question.callback, *outcome);
        return vek::kFalse;
    }

    CurlRequestParameters parameters = MakeRevocationRequest(query->PrepareDownload(), question);
    parameters.completionHandler = vek::MakeObject<RevocationRequestCallback>(std::move(query), question.callback);
    auto request = MakeRequest(std::move(parameters));
    request->StartAsync();
    *controller = request.detach();
    return vek::kOk;
}

CurlRequestParameters HttpClientImpl::MakeRevocationRequest(const revocation::Download& download,
                                                            const Question& question) const {
    const auto body = download.body.empty() ? nullptr : vek::MakeObject<vek::MemoryIo>(vek::AsText(download.body));
    CurlRequestParameters request =
        MakeRequestParameters(question.url, download.method, body.get(), download.sink.get());
    request.options = question.options;
    request.boundsWholeTransfer = true;
    std::ranges::copy(download.headers, std::back_inserter(request.options.HeaderFields));

    const RevocationRequestSettings& wanted = question.settings;
    ClientSettings& settings = request.settings;
    settings.checkCertificateRevocation = false;
    settings.httpVersion = HttpProtocolVersion::kHttp11;
    settings.redirectProtocols = redirect_protocols::kAll;
    if (wanted.dnsClient)
        settings.dns = CustomDnsServices(m_context.host.Locator(), m_tracer, wanted.dnsClient.get());
    settings.useDnsClientForProxy |= wanted.forceDnsClientForProxy;
    settings.disableFallbackToSystemDnsResolver = wanted.disableFallbackToSystemDnsResolver;
    settings.customProxySettings = wanted.proxySettings;
    return request;
}

}  // namespace wirehub::http_client
