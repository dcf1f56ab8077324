#include "http/curl/request/proxy_route.h"

#include "http/common/headers.h"
#include "http/common/status.h"
#include "proxy/proxy_records.h"
#include "vek/text/ascii.h"
#include "vek/text/utf.h"

namespace wirehub::http_client {
namespace {

using vek::network::MaskUrl;

/// Whether a Proxy-Authenticate header names the scheme anywhere.
bool IsOffered(const HttpHeaders& headers, ProxyAuthKind kind) noexcept {
    const char* const scheme = kind == ProxyAuthKind::kBasic  ? "BASIC"
                               : kind == ProxyAuthKind::kNtlm ? "NTLM"
                                                              : "NEGOTIATE";
    return std::ranges::any_of(headers, [scheme](const HttpHeaderItem& header) {
        return vek::text::EqualsNoCase(header.name, "PROXY-AUTHENTICATE") &&
               http::FindNoCase(header.value, 0, scheme) != header.value.npos;
    });
}

const char* OutcomeText(vek::result_t outcome) noexcept {
    return outcome == kProxyAccessDenied ? "eProxyAccessDenied" : "eProxyUnreachable";
}

}  // namespace

class ProxyRoute::AsyncPromptCallbacksProxy final : public vek::Implements<IProxyAuthenticationCompletion>,
                                                    public PendingOperation {
public:
    explicit AsyncPromptCallbacksProxy(vek::ITracer* tracer) : m_tracer(tracer) {
        VEK_TRACE_DEBUG(m_tracer) << "AsyncPromptCallbacksProxy " << this;
    }

    ~AsyncPromptCallbacksProxy() override { VEK_TRACE_DEBUG(m_tracer) << "~AsyncPromptCallbacksProxy " << this; }

    vek::result_t CompleteSuccess(const ProxySettings& proxy) override {
        VEK_TRACE_INFO(m_tracer) << "AsyncPromptCallbacksProxy " << this << " CompleteSuccess";
        Answer(vek::kOk, [&] { updatedProxy = proxy; });
        return vek::kOk;
    }

    vek::result_t CompleteError(vek::result_t result) override {
        VEK_TRACE_INFO(m_tracer) << "AsyncPromptCallbacksProxy " << this << " CompleteError " << ResultText(result);
        Answer(vek::Failed(result) ? result : vek::kUnexpected);
        return vek::kOk;
    }

    ProxySettings updatedProxy;

private:
    const vek::objptr_t<vek::ITracer> m_tracer;
};

ProxyRoute::ProxyRoute(const RequestLog& log, ClientContext& client, const CurlRequestParameters& request,
                       const RequestTarget& target, vek::IMemoryCryptor* cryptor)
    : m_log(log),
      m_client(client),
      m_request(request),
      m_target(target),
      m_cryptor(cryptor),
      m_provider(request.settings.customProxySettings ? nullptr : client.proxyProvider.get()) {}

ProxyRoute::~ProxyRoute() {
    if (m_prompt)
        m_prompt->Close();
}

void ProxyRoute::ResolveProxy() {
    using namespace proxy_authorization;
    const auto allows = [flags = m_request.settings.proxyAuthorizationFlags](std::uint32_t bits) {
        return (flags & bits) != 0;
    };
    TRACE_REQUEST(INFO, m_log) << " proxy auth flags " << m_request.settings.proxyAuthorizationFlags << ": basic "
                               << allows(kBasic) << ": ntlm " << allows(kNtlmCurrentUser | kNtlmWithLogin)
                               << ": ntlm without passwd " << allows(kNtlmCurrentUser) << ": ntlm with passwd "
                               << allows(kNtlmWithLogin) << ": negotiate " << allows(kNegotiate);
    m_choice = {};
    if (HasList())
        ResolveList();
    else
        ReadProxyRecord();
    TRACE_REQUEST(WARNING, m_log) << ": ProxySettingsForUrl for " << MaskUrl(m_target.Url()) << ": " << m_choice;
}

void ProxyRoute::ReadProxyRecord() {
    if (!m_client.proxyRecord) {
        TRACE_REQUEST(DEBUG, m_log) << " Default proxy settings were not found";
        return;
    }
    m_client.proxyRecord->GetProxySettings(m_record);
    m_choice = ConvertCurlProxyRecord(m_record);
}

void ProxyRoute::ResolveList() {
    TRACE_REQUEST(WARNING, m_log) << (m_provider ? ": ResolveProxy for " : ": Use custom proxy settings for ")
                                  << MaskUrl(m_target.Url());
    m_resolved.clear();
    if (!m_provider) {
        m_resolved.push_back(*m_request.settings.customProxySettings);
    } else if (const vek::result_t result =
                   m_provider->ResolveProxy(WideUrl(), proxy_type::HTTP, m_request.ConnectTimeoutMs(), m_resolved);
               vek::Failed(result)) {
        TRACE_REQUEST(WARNING, m_log) << ": ResolveProxy failed: " << ResultText(result);
    }
    for (ProxySettings& proxy : m_resolved) {
        if (proxy.credentials.kind == ProxyAuthKind::kBasic && !HasProxyUserName(m_cryptor, proxy.credentials)) {
            TRACE_REQUEST(WARNING, m_log) << " got basic auth without creds. Replace it with Auto auth";
            proxy.credentials.kind = ProxyAuthKind::kAuto;
        }
    }
    if (m_provider)
        SkipUnsupportedProxyTypes();

    m_index = 0;
    m_candidates.clear();
    for (const ProxySettings& proxy : m_resolved)
        m_candidates.push_back(MakeCandidate(proxy));
    if (!m_candidates.empty())
        m_choice = ToProxyChoice(m_log.tracer, m_cryptor, Current());
}

void ProxyRoute::SkipUnsupportedProxyTypes() {
    const std::size_t skipped = std::erase_if(
        m_resolved, [this](const ProxySettings& proxy) { return CheckSupport(proxy) != ProxyAuthSupport::kUsable; });
    for (const ProxySettings& proxy : m_resolved)
        VEK_TRACE_DEBUG(m_log.tracer) << kTag << "Proxy resolved: " << proxy;
    if (skipped != 0) {
        VEK_TRACE_DEBUG(m_log.tracer) << kTag << " SkipUnsupportedProxyTypes: result proxy vector " << m_resolved.size()
                                      << " / " << m_resolved.size() + skipped;
    }
}

/// A plain request shows its login only to a proxy that asks for it, or that has been asking lately.
ProxySettings ProxyRoute::MakeCandidate(const ProxySettings& proxy) const {
    if (m_target.Origin().IsHttps())
        return proxy;
    ProxySettings candidate{.address = proxy.address, .port = proxy.port, .type = proxy.type};
    if (proxy.credentials.kind != ProxyAuthKind::kAuto) {
        const bool automatic = m_client.proxyAuthHistory.ShouldUseAutoAuth(proxy.address);
        if (!automatic)
            candidate.credentials = proxy.credentials;
        VEK_TRACE_DEBUG(m_log.tracer) << kTag << "Proxy: " << candidate
                                      << (automatic ? " auto auth was set" : " auth was set");
    }
    return candidate;
}

bool ProxyRoute::AnswersLoginDemand() const {
    if (!HasList())
        return m_client.proxyRecord && m_client.proxyRecord->GetErrorHandler() != nullptr;
    if (!HasCurrentProxy())
        return false;
    const bool loginLeft = Current().credentials.kind == ProxyAuthKind::kAuto &&
                           HasProxyUserName(m_cryptor, m_resolved[m_index].credentials);
    return loginLeft || m_index + 1 < m_candidates.size();
}

const ProxySettings* ProxyRoute::Used() const noexcept {
    const std::optional<ProxySettings>& custom = m_request.settings.customProxySettings;
    return !HasCurrentProxy() ? nullptr : custom ? &*custom : &Current();
}

void ProxyRoute::UpdateProxyInfo() {
    if (!m_provider)
        return;
    if (m_target.UsesLocalSocket()) {
        TRACE_REQUEST(DEBUG, m_log) << "dont UpdateProxy for unix socket mode";
    } else if (!HasCurrentProxy()) {
        TRACE_REQUEST(DEBUG, m_log) << " UpdateProxy for " << MaskUrl(m_target.Url()) << ": direct connect";
        m_provider->UpdateProxy2(WideUrl(), {}, vek::kOk);
    } else {
        const ProxySettings& proxy = Current();
        const bool usedLogin = proxy.credentials.kind != ProxyAuthKind::kAuto;
        TRACE_REQUEST(DEBUG, m_log) << " UpdateProxy for " << MaskUrl(m_target.Url()) << ": " << proxy.address;
        m_provider->UpdateProxy2(WideUrl(), proxy, vek::kOk);
        VEK_TRACE_DEBUG(m_log.tracer) << kTag << "UpdateProxyInfo " << proxy.address << " : "
                                      << (usedLogin ? "Auth" : "NoAuth");
        m_client.proxyAuthHistory.UpdateAuthHistory(proxy.address, usedLogin);
    }
}

void ProxyRoute::UpdateProxyOnFailure(bool loginRefused) {
    if (!m_provider)
        return;
    if (m_target.UsesLocalSocket()) {
        TRACE_REQUEST(DEBUG, m_log) << "dont UpdateProxy for unix socket mode";
    } else if (!HasCurrentProxy()) {
        const vek::result_t outcome = loginRefused ? vek::kUnspecifiedError : kProxyUnreachable;
        TRACE_REQUEST(INFO, m_log) << " UpdateProxy for " << MaskUrl(m_target.Url()) << ": direct connect failed: "
                                   << (loginRefused ? vek::GetResultCodeText(outcome) : OutcomeText(outcome));
        m_provider->UpdateProxy2(WideUrl(), {}, outcome);
    } else if (const ProxyCredentials& login = Current().credentials;
               !loginRefused || (login.kind != ProxyAuthKind::kAuto && HasProxyUserName(m_cryptor, login))) {
        const vek::result_t outcome = loginRefused ? kProxyAccessDenied : kProxyUnreachable;
        TRACE_REQUEST(INFO, m_log) << " UpdateProxy for " << MaskUrl(m_target.Url()) << ": " << Current() << ' '
                                   << (loginRefused ? ": BadAuth " : " CantConnect") << " : " << OutcomeText(outcome);
        m_provider->UpdateProxy2(WideUrl(), Current(), outcome);
    }
}

ProxyRoute::Verdict ProxyRoute::OnAttemptEnded(vek::result_t result, std::uint16_t status, const HttpHeaders& headers) {
    const bool loginRefused = result == kProxyConnectNoAuth || status == http::status::kProxyAuthenticationRequired;
    if (!HasList())
        return loginRefused || status == http::status::kUseProxy ? TrySpecifiedProxy(status) : Verdict::kGiveUp;
    if (http::status::IsSuccessOrRedirect(status))
        UpdateProxyInfo();
    if (!loginRefused && result != kCouldntResolveProxy && result != kCouldntConnect &&
        result != vek::kOperationTimeout)
        return Verdict::kGiveUp;

    UpdateProxyOnFailure(loginRefused);
    Verdict verdict = Verdict::kGiveUp;
    if (loginRefused && HasCurrentProxy()) {
        if (Current().credentials.kind == ProxyAuthKind::kAuto) {
            verdict = TryOfferedSchemes(headers);
        } else {
            TRACE_REQUEST(INFO, m_log) << " eProxyConnectNoAuth | 407: " << Current();
            if (CheckSupport(Current()) != ProxyAuthSupport::kNotAllowed)
                verdict = GetProxyAuthenticationAsync();
        }
    }
    return verdict != Verdict::kGiveUp ? verdict : TryNextProxies();
}

ProxyRoute::Verdict ProxyRoute::TrySpecifiedProxy(std::uint16_t status) {
    const auto handler = m_client.proxyRecord ? m_client.proxyRecord->GetErrorHandler() : nullptr;
    if (!handler ||
        handler->OnProxyError(m_client.client, status, m_request.Describe(m_target.Url()), m_record) != vek::kOk)
        return Verdict::kGiveUp;
    m_choice = ConvertCurlProxyRecord(m_record);
    TRACE_REQUEST(INFO, m_log) << ": try specified proxy: " << m_choice;
    return Verdict::kRetry;
}

/// The scheme that came with the proxy, then the strongest that it offers.
ProxyRoute::Verdict ProxyRoute::TryOfferedSchemes(const HttpHeaders& headers) {
    using enum ProxyAuthKind;
    TRACE_REQUEST(INFO, m_log) << " proxy_authentication::Auto: parsing headers " << headers.size();
    const ProxyCredentials& original = m_resolved[m_index].credentials;
    ProxySettings candidate = Current();
    if (original.kind != kAuto && original.kind <= kNegotiate && IsOffered(headers, original.kind)) {
        candidate.credentials = original;
        if (const Verdict verdict = TryProxyAuth(candidate); verdict != Verdict::kGiveUp)
            return verdict;
    }
    for (const ProxyAuthKind kind : {kNegotiate, kNtlm, kBasic}) {
        if (!IsOffered(headers, kind))
            continue;
        candidate = Current();
        if (original.kind == kAuto && HasProxyUserName(m_cryptor, original)) {
            candidate.credentials = original;
            TRACE_REQUEST(INFO, m_log) << " set original auth " << candidate;
        }
        candidate.credentials.kind = kind;
        if (const Verdict verdict = TryProxyAuth(candidate); verdict != Verdict::kGiveUp)
            return verdict;
    }
    return Verdict::kGiveUp;
}

ProxyRoute::Verdict ProxyRoute::TryProxyAuth(const ProxySettings& candidate) {
    const ProxyAuthSupport support = CheckSupport(candidate);
    if (support == ProxyAuthSupport::kNotAllowed)
        return Verdict::kGiveUp;
    Current() = candidate;
    return support == ProxyAuthSupport::kUsable ? Retry() : GetProxyAuthenticationAsync();
}

ProxyRoute::Verdict ProxyRoute::TryNextProxies() {
    Verdict verdict = Verdict::kGiveUp;
    while (verdict == Verdict::kGiveUp && m_index + 1 < m_candidates.size())
        verdict = TryProxyAuth(m_candidates[++m_index]);
    return verdict;
}

ProxyRoute::Verdict ProxyRoute::GetProxyAuthenticationAsync() {
    if (!m_provider) {
        TRACE_REQUEST(INFO, m_log) << ": GetProxyAuthenticationAsync NotAvailable";
        TRACE_REQUEST(INFO, m_log) << ": GetProxyAuthenticationAsync: tryNext 0: updated proxy: " << Current();
        return Verdict::kGiveUp;
    }
    m_prompt = vek::MakeObject<AsyncPromptCallbacksProxy>(m_log.tracer);
    const vek::result_t result =
        m_provider->GetProxyAuthenticationAsync(Current(), m_prompt.get(), m_prompt->PutHandle());
    if (vek::Failed(result)) {
        TRACE_REQUEST(INFO, m_log) << ": GetProxyAuthenticationAsync failed " << ResultText(result);
        std::exchange(m_prompt, nullptr)->Close();
        return Verdict::kGiveUp;
    }
    TRACE_REQUEST(INFO, m_log) << ": GetProxyAuthenticationAsync succeeded. Waiting for request";
    return Verdict::kPrompting;
}

PendingOperation& ProxyRoute::Prompt() const noexcept {
    return *m_prompt;
}

ProxyRoute::Verdict ProxyRoute::OnPromptAnswered() {
    TRACE_REQUEST(INFO, m_log) << ": DeliverPromptAuthCallback";
    const auto prompt = std::exchange(m_prompt, nullptr);
    if (const vek::result_t result = prompt->Close(); vek::Failed(result)) {
        TRACE_REQUEST(INFO, m_log) << ": Async prompt returns fail code : " << ResultText(result);
        return result == vek::kOperationCancelled ? Verdict::kGiveUp : TryNextProxies();
    }
    Current() = prompt->updatedProxy;
    return Retry(": Proxy settings has been updated via async prompt, try next proxy: ");
}

ProxyRoute::Verdict ProxyRoute::Retry(const char* reason) {
    m_choice = ToProxyChoice(m_log.tracer, m_cryptor, Current());
    TRACE_REQUEST(INFO, m_log) << reason << Current() << " # " << m_index;
    return Verdict::kRetry;
}

ProxyAuthSupport ProxyRoute::CheckSupport(const ProxySettings& proxy) const {
    return CheckProxyAuthSupported(m_log.tracer, m_cryptor, m_request.settings.proxyAuthorizationFlags, proxy);
}

vek::wstring_t ProxyRoute::WideUrl() const {
    return vek::text::Utf8ToUtf16(m_target.Url());
}

}  // namespace wirehub::http_client
