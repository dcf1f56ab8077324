#pragma once

#include <vek/memory_cryptor.h>

#include "http/curl/request/login.h"
#include "vek/trace/stream.h"

namespace wirehub::http_client {

/// The proxy of one attempt, as libcurl takes it.
struct ProxyChoice {
    bool IsDirect() const noexcept { return address.empty(); }

    vek::string_t address;
    std::uint16_t port = 0;
    Login login;
};

/// The cryptor may be null.
ProxyChoice ToProxyChoice(vek::ITracer* tracer, vek::IMemoryCryptor* cryptor, const ProxySettings& proxy);
ProxyChoice ConvertCurlProxyRecord(const CurlProxyRecord& record);

void ApplyProxyOptions(vek::ITracer* tracer, CurlHandles& curl, const ProxyChoice& proxy);

vek::trace::Stream& operator<<(vek::trace::Stream& stream, const ProxyChoice& proxy) noexcept;

enum class ProxyAuthSupport { kUsable, kNeedsCredentials, kNotAllowed };

/// Whether a client with the given proxy_authorization bits may log in to `proxy` in the way that it names.
ProxyAuthSupport CheckProxyAuthSupported(vek::ITracer* tracer, vek::IMemoryCryptor* cryptor, std::uint32_t allowed,
                                         const ProxySettings& proxy);

}  // namespace wirehub::http_client
