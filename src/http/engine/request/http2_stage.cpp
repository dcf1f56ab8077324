#include "http/engine/request/http2_stage.h"

#include "crypto/trace.h"
#include "http/engine/http2/http2_router.h"
#include "http/engine/trace_text.h"
#include "tasks/task.h"
#include "vek/error/check.h"
#include "vek/network/mask_url.h"

namespace wirehub::http::engine {

using tasks::Async;

bool Http2Stage::WantsHttp2() const noexcept {
    return m_request.config.httpVersion == http_client::HttpProtocolVersion::kHttp2;
}

bool Http2Stage::IsConnecting() const noexcept {
    return m_entry && m_madeRouter && m_entry->router->IsPending();
}

Async<bool> Http2Stage::SelectHttp2Session(const ProxyList& proxies) {
    ReleaseRouter(vek::kOk);
    m_reused = false;
    if (!WantsHttp2() || !m_request.url.IsHttps())
        co_return false;

    for (bool decided = false; !decided;) {
        TakeRouter(proxies);
        if (m_madeRouter) {
            VEK_TRACE_INFO(m_tracer) << "Got new http2 session";
            co_return false;
        }
        decided = !m_entry->router->IsPending();
        if (!decided)
            decided = co_await WaitForPendingRouter();
    }

    if (m_entry->router->Status() == vek::kNotSupported) {
        VEK_TRACE_INFO(m_tracer) << "Got http2 router status eNotSupported, try to use simple https";
        co_return false;
    }
    VEK_CHECK_RESULT(m_entry->router->Status(), "Failed to get http2 connection");
    VEK_TRACE_INFO(m_tracer) << "Got working http2 session from cache";
    m_request.router = m_entry->router;
    m_reused = true;
    co_return true;
}

Http2SessionKey Http2Stage::MakeKey(const ProxyList& proxies) const {
    Http2SessionKey key{
        .host = vek::string_t(m_request.url.Host()), .port = m_request.url.Port(), .tls = *m_tls.Target()};
    // The proxy of an earlier pass says nothing about this one.
    key.tls.tunnelPort = 0;
    for (const ProxySettings& proxy : proxies)
        key.proxies.append(vek::trace::ToText(proxy.address, ':', proxy.port, ' '));
    return key;
}

void Http2Stage::TakeRouter(const ProxyList& proxies) {
    VEK_TRACE_INFO(m_tracer) << "Get http2 session from cache";
    ReleaseRouter(vek::kOk);
    m_entry = m_request.client->resources->http2Sessions->GetHttp2Session(MakeKey(proxies));
    VEK_REQUIRE(m_entry, vek::kOperationCancelled, "Cant get http2 router from cache");
    m_madeRouter = m_entry->useCount == 1 && m_entry->router->IsPending();
    VEK_TRACE_INFO(m_tracer) << "Got http2 router status " << MakeHttpResultFormatter(m_entry->router->Status());
}

Async<bool> Http2Stage::WaitForPendingRouter() {
    const Http2Router& router = *m_entry->router;
    VEK_TRACE_INFO(m_tracer) << "Got new pending http2 session for router " << &router;
    bool supported = false;
    try {
        supported =
            co_await tasks::Await(router.WhenConnectionDecided(), m_request.scheduler.GetScheduler(), m_request.token);
    } catch (...) {
        VEK_TRACE_INFO(m_tracer) << "Failed to get http2 connection";
        throw;
    }
    VEK_TRACE_INFO(m_tracer) << "Got http2 connection supported " << supported << ' '
                             << MakeHttpResultFormatter(router.Status());
    m_request.ThrowIfCancelled();
    const vek::result_t status = router.Status();
    const bool givenUp = status == vek::kOperationCancelled || status == vek::kOperationTimeout;
    co_return !givenUp;
}

void Http2Stage::ChooseProtocol() {
    if (!WantsHttp2())
        return;
    const bool selected = m_request.connection->GetAlpnProtocol() == "h2";
    VEK_TRACE_INFO(m_tracer) << "h2 selected " << YesNo(selected);
    if (!selected) {
        VEK_TRACE_INFO(m_tracer) << "Http2 is not supported for " << vek::network::MaskUrl(m_request.url.Text()) << ':'
                                 << m_request.url.Port();
        return ReleaseRouter(vek::kOk);
    }
    VEK_REQUIRE(m_entry && m_madeRouter, vek::kUnexpected, "The server has selected h2, which was not offered");
    m_entry->router->SetConnection(std::move(m_request.connection), m_request.parameters.requestTimeout);
    m_request.router = m_entry->router;
}

void Http2Stage::ReleaseRouter(vek::result_t result) {
    if (!m_entry)
        return;
    const bool connecting = IsConnecting();
    const std::shared_ptr<Http2SessionCache::Entry> entry = std::move(m_entry);
    m_request.router.reset();
    if (connecting && vek::Failed(result))
        entry->router->OnSessionError(result);
    else if (connecting)
        entry->router->Http2ConnectionIsNotSupported();
    m_request.client->resources->http2Sessions->ReturnHttp2Session(*entry);
}

}  // namespace wirehub::http::engine
