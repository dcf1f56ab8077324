#include "http/curl/request/proxy_choice.h"

#include "http/common/plaintext_auth.h"
#include "http/common/request_url.h"
#include "http/curl/trace.h"
#include "proxy/proxy_records.h"
#include "vek/text/utf.h"

namespace wirehub::http_client {

ProxyChoice ToProxyChoice(vek::ITracer* tracer, vek::IMemoryCryptor* cryptor, const ProxySettings& proxy) {
    ProxyChoice choice{.port = proxy.port};
    VEK_CHECK_RESULT(vek::text::ConvertUtf16ToUtf8(proxy.address, choice.address));
    const ProxyAuthKind kind = proxy.credentials.kind;
    if (kind != ProxyAuthKind::kAuto && kind <= ProxyAuthKind::kNegotiate) {
        const auto [userName, password] = http::GetPlaintextAuth(tracer, cryptor, proxy.credentials);
        choice.login = {static_cast<Login::Kind>(kind), vek::text::Utf16ToUtf8(userName),
                        vek::text::SecretToUtf8(password)};
    }
    return choice;
}

ProxyChoice ConvertCurlProxyRecord(const CurlProxyRecord& record) {
    if (record.host.empty())
        return {};
    const bool hasLogin = !std::holds_alternative<NegotiateAuthorizationSettings>(record.authorization);
    return {record.host, static_cast<std::uint16_t>(record.port),
            hasLogin ? ConvertAuthorizationSettings(record.authorization) : Login()};
}

void ApplyProxyOptions(vek::ITracer* tracer, CurlHandles& curl, const ProxyChoice& proxy) {
    // Left unset, these two would be read from the environment.
    curl.Set(CURLOPT_PROXY, proxy.address.c_str());
    curl.Set(CURLOPT_NOPROXY, "");
    if (proxy.IsDirect())
        return;
    // As the engine refuses it: libcurl would call it a proxy that does not resolve, and try the next.
    http::ReadProxyAddress(proxy.address);
    curl.Set(CURLOPT_PROXYPORT, long{proxy.port});
    ApplyProxyAuthOptions(tracer, curl, proxy.login);
}

vek::trace::Stream& operator<<(vek::trace::Stream& stream, const ProxyChoice& proxy) noexcept {
    constexpr const char* kKindNames[] = {"no auth", "basic", "ntlm", "negotiate"};
    if (proxy.IsDirect())
        return stream << "[empty]";
    stream << "[\"" << proxy.address << ':' << proxy.port << "\", " << kKindNames[static_cast<int>(proxy.login.kind)];
    if (proxy.login.kind != Login::Kind::kNone)
        stream << (proxy.login.userName.empty() ? " without authstr" : " with authstr");
    return stream << ']';
}

ProxyAuthSupport CheckProxyAuthSupported(vek::ITracer* tracer, vek::IMemoryCryptor* cryptor, std::uint32_t allowed,
                                         const ProxySettings& proxy) {
    using namespace proxy_authorization;
    const ProxyAuthKind kind = proxy.credentials.kind;
    if (kind == ProxyAuthKind::kAuto || (kind == ProxyAuthKind::kNegotiate && (allowed & kNegotiate)))
        return ProxyAuthSupport::kUsable;

    const bool hasUser = HasProxyUserName(cryptor, proxy.credentials);
    if (kind == ProxyAuthKind::kNtlm && !hasUser && (allowed & kNtlmCurrentUser))
        return ProxyAuthSupport::kUsable;
    if (!(kind == ProxyAuthKind::kBasic && (allowed & kBasic)) &&
        !(kind == ProxyAuthKind::kNtlm && (allowed & kNtlmWithLogin))) {
        VEK_TRACE_INFO(tracer) << kTag << "Proxy " << proxy << ": not supported by flags. skipping";
        return ProxyAuthSupport::kNotAllowed;
    }
    if (hasUser)
        return ProxyAuthSupport::kUsable;
    VEK_TRACE_INFO(tracer) << kTag << "Proxy [" << proxy
                           << (kind == ProxyAuthKind::kBasic ? "] : is supported by flags. but no creds were found"
                                                             : "] : not supported by flags (no creds). skipping.");
    return ProxyAuthSupport::kNeedsCredentials;
}

}  // namespace wirehub::http_client
