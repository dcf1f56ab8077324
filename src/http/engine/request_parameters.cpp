#include "http/engine/request_parameters.h"

#include "http/engine/trace_text.h"
#include "vek/error/check.h"
#include "vek/network/mask_url.h"
#include "vek/text/ascii.h"
#include "vek/text/parse_number.h"

namespace wirehub::http::engine {
namespace {

vek::string_view_t KindToText(HttpAuthorizationKind kind) noexcept {
    constexpr vek::string_view_t kNames[] = {"Any", "Basic", "Ntlm", "Negotiate"};
    const auto index = static_cast<std::size_t>(kind);
    return index < std::size(kNames) ? kNames[index] : "";
}

}  // namespace

vek::trace::Stream& operator<<(vek::trace::Stream& stream, const HttpRequestParameters& parameters) noexcept {
    const std::optional<HttpAuthorization>& login = parameters.httpAuthorization;
    stream << HttpMethodToText(parameters.method) << " '" << vek::network::MaskUrl(parameters.url) << "'";
    stream << " requestTimeout: " << parameters.requestTimeout.value_or(0);
    stream << " connectTimeout: " << parameters.connectTimeout.value_or(0);
    stream << " body: " << YesNo(parameters.body) << " headers: " << parameters.headers.size();
    stream << " httpProgressInfo: " << YesNo(parameters.httpProgressInfo);
    stream << " m_endpoint: " << YesNo(parameters.m_endpoint);
    stream << " useContentDecoders: " << parameters.useContentDecoders;
    stream << " maxRedirectsCount: " << parameters.maxRedirectsCount;
    stream << " hideCertificateCheckErrors: " << parameters.hideCertificateCheckErrors;
    stream << " keepAlive: " << parameters.keepAlive;
    stream << " customProxySettings: " << YesNo(parameters.customProxySettings);
    return stream << " httpAuthorization: " << (login ? KindToText(login->kind) : "no");
}

std::uint64_t RequireHonestLength(const HttpRequestParameters& parameters, vek::string_view_t declared) {
    const auto length = vek::text::ParseUnsigned<std::uint64_t>(vek::text::Trim(declared));
    VEK_REQUIRE(length, vek::kInvalidArgument, "The Content-Length is no decimal number");
    const bool sizesBody = length.value == 0 || (parameters.body && length.value == parameters.BodySize());
    VEK_REQUIRE(sizesBody, vek::kInvalidArgument, "The Content-Length is not the size of the body");
    return length.value;
}

}  // namespace wirehub::http::engine
