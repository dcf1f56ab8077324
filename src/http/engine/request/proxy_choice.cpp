#include "http/engine/request/proxy_choice.h"

#include <wirehub/http_result.h>

#include "crypto/trace.h"
#include "http/common/status.h"
#include "http/engine/auth/auth_schemes.h"
#include "proxy/proxy_records.h"
#include "tasks/task.h"
#include "vek/error/guard.h"
#include "vek/text/utf.h"

namespace wirehub::http::engine {
namespace {

CurrentProxy Read(const ProxySettings& proxy) {
    ProxyAddress address = ReadProxyAddress(vek::text::Utf16ToUtf8(proxy.address));
    return {&proxy, std::move(address.host), address.port.value_or(proxy.port)};
}

bool IsRefusal(std::uint16_t httpStatus) noexcept {
    return httpStatus == status::kForbidden || httpStatus == status::kProxyAuthenticationRequired;
}

bool MayCallForAProxy(vek::result_t result) noexcept {
    return result == kCouldntResolveProxy || result == kCouldntResolveHost || result == kCouldntConnect ||
           result == kProxyConnectNoAuth || result == vek::kOperationTimeout;
}

}  // namespace

using tasks::Async;

ProxyChoice::ProxyChoice(RequestContext& request)
    : m_request(request),
      m_tracer(request.tracerRef),
      m_provider(request.parameters.customProxySettings ? nullptr : request.client->proxyProvider.get()),
      m_provider2(vek::TryQueryInterface<proxy_settings_provider::IProxySettingsProvider2>(m_provider)) {
    VEK_TRACE_INFO(m_tracer) << "ProxySettingsProviderCompatible : " << (m_provider2 ? "present" : "no");
    VEK_TRACE_INFO(m_tracer) << "ProxySettingsProvider: " << (m_provider ? "present" : "no");
}

Async<> ProxyChoice::GetProxySettings() {
    const HttpRequestParameters& parameters = m_request.parameters;
    m_request.proxy = {};
    m_proxies.clear();
    m_logins.clear();
    if (parameters.m_endpoint && (parameters.flags & HttpRequestParameters::kEndpointBypassesProxy))
        co_return;

    ProxyList proxies;
    if (parameters.customProxySettings) {
        VEK_TRACE_INFO(m_tracer) << "Use custom proxy settings for request";
        proxies.push_back(*parameters.customProxySettings);
    } else if (m_provider) {
        m_request.connectTimer.Stop();
        proxies = co_await tasks::Await(AskProvider(), m_request.scheduler.GetScheduler(), m_request.token);
        m_request.connectTimer.Start();
    }
    m_proxies = std::move(proxies);
    m_logins.assign(m_proxies.size(), std::nullopt);
    // Drops the proxies whose credentials the flags do not allow, keeping what the check decrypts for the login.
    std::size_t kept = 0;
    for (std::size_t index = 0; index < m_proxies.size(); ++index) {
        const ProxyAuthKind kind = m_proxies[index].credentials.kind;
        if (!IsProxyAllowed(m_request.config.proxyAuthorizationFlags, kind, [&] { return HasUserName(index); }))
            continue;
        if (kept != index) {
            m_proxies[kept] = std::move(m_proxies[index]);
            m_logins[kept] = std::move(m_logins[index]);
        }
        ++kept;
    }
    m_proxies.resize(kept);
    m_logins.resize(kept);
    if (!m_proxies.empty())
        Select(0);
}

pplx::task<ProxyList> ProxyChoice::AskProvider() const {
    const vek::string_t& url = m_request.url.Text();
    const tasks::TimeoutMs& timeout = m_request.parameters.connectTimeout;
    if (!m_provider2 || !timeout)
        return m_provider->ResolveProxy(url, proxy_type::HTTP, m_request.token);
    return m_provider2->ResolveProxy(url, proxy_type::HTTP, m_request.token,
                                     std::min<std::uint64_t>(*timeout, UINT32_MAX), 0);
}

void ProxyChoice::Select(std::size_t index) {
    m_index = index;
    m_request.proxy = Read(Current());
}

bool ProxyChoice::HasUserName(std::size_t index) const {
    // The plain name counts even beside an encrypted one, as HasProxyUserName has it.
    return !m_proxies[index].credentials.userName.empty() || !GetLogin(index).userName.empty();
}

const PlaintextAuth& ProxyChoice::GetLogin(std::size_t index) const {
    std::optional<PlaintextAuth>& login = m_logins[index];
    if (!login)
        login = GetPlaintextAuth(m_tracer, m_request.client->ssl.memoryCryptor.get(), m_proxies[index].credentials);
    return *login;
}

bool ProxyChoice::NextProxy() {
    if (!HasNext())
        return false;
    Select(m_index + 1);
    VEK_TRACE_INFO(m_tracer) << "Try next proxy " << m_request.proxy.host << " : " << Current().port;
    return true;
}

Async<ProxyChoice::Prompt> ProxyChoice::RequestProxyCredentials() {
    if (!m_provider2)
        co_return Prompt::kDeclined;

    vek::result_t result = vek::kOk;
    m_request.connectTimer.Stop();
    try {
        const ProxySettings answer =
            co_await tasks::Await(m_provider2->GetProxyAuthentication2(Current(), m_request.token),
                                  m_request.scheduler.GetScheduler(), m_request.token);
        VEK_TRACE_INFO(m_tracer) << "Got new credentials ";
        VEK_REQUIRE(IsSchemeAllowed(m_request.config.proxyAuthorizationFlags, answer.credentials.kind),
                    vek::kNotSupported, "The credentials are for a scheme that is not allowed");
        Current().credentials = answer.credentials;
        m_logins[m_index].reset();
    } catch (...) {
        result = vek::ManageException(m_tracer);
        VEK_TRACE_ERROR(m_tracer) << "Cant get credentials " << MakeHttpResultFormatter(result);
    }
    m_request.ThrowIfCancelled();
    m_request.connectTimer.Start();
    if (vek::Succeeded(result))
        co_return Prompt::kAnswered;
    co_return result == vek::kOperationCancelled ? Prompt::kDeclined : Prompt::kFailed;
}

void ProxyChoice::ReportProxyResult(vek::result_t result, std::uint16_t httpStatus) const {
    if (!m_provider)
        return;
    // A provider that cannot take the news does not decide the request's result.
    vek::Guard(m_tracer, [&] {
        if (vek::Succeeded(result) && !IsRefusal(httpStatus))
            UpdateProxyAuthentication();
        else
            UpdateProxyAuthenticationFailed(httpStatus, result);
    });
}

void ProxyChoice::UpdateProxyAuthentication() const {
    const CurrentProxy& proxy = m_request.proxy;
    if (proxy.settings) {
        VEK_TRACE_INFO(m_tracer) << "UpdateProxyAuthentication suceeded proxy " << proxy.host << " : "
                                 << proxy.settings->port;
    } else {
        VEK_TRACE_INFO(m_tracer) << "UpdateProxyAuthentication suceeded direct connection";
    }
    m_provider->UpdateProxy(m_request.url.Text(), proxy.settings ? *proxy.settings : ProxySettings(), vek::kOk);
}

void ProxyChoice::UpdateProxyAuthenticationFailed(std::uint16_t httpStatus, vek::result_t result) const {
    const CurrentProxy& proxy = m_request.proxy;
    if (!proxy.settings) {
        if (!MayCallForAProxy(result))
            return;
        VEK_TRACE_INFO(m_tracer) << "UpdateProxyAuthentication failed direct request : result "
                                 << MakeHttpResultFormatter(result) << " / " << httpStatus;
        return m_provider->UpdateProxy(m_request.url.Text(), {}, kProxyUnreachable);
    }

    const bool refused = IsRefusal(httpStatus);
    const bool hasUser = HasUserName();
    const bool automatic = proxy.settings->credentials.kind == ProxyAuthKind::kAuto;
    if (refused && (!hasUser || automatic)) {
        VEK_TRACE_INFO(m_tracer) << "Dont UpdateProxyAuthentication for 403/407 when no creds were used (creds "
                                 << hasUser << "; autoAuth " << automatic << ")";
        return;
    }
    VEK_TRACE_INFO(m_tracer) << "UpdateProxyAuthentication failed proxy request " << proxy.host << " : "
                             << proxy.settings->port << ": result " << MakeHttpResultFormatter(result) << " / "
                             << httpStatus;
    m_provider->UpdateProxy(m_request.url.Text(), *proxy.settings, refused ? kProxyAccessDenied : kProxyUnreachable);
}

}  // namespace wirehub::http::engine
