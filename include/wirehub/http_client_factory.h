#pragma once

#include <vek/shutdown.h>
#include <wirehub/http_client.h>
#include <wirehub/http_client_config.h>
#include <wirehub/http_client_deprecated.h>

/// The factories of the two HTTP stacks. Every operation may be called from any thread. A client holds its factory,
/// so the host may release the factory first; the factory's threads end with its last client. A creation that fails
/// gives the code of what failed, and no client.
namespace wirehub {

/// Chooses between the two stacks by feature flags; it answers the current factory interfaces.
inline constexpr vek::clsid_t kHttpFactorySelectorClassId = 0x4a83ea56;

/// The same for the deprecated factory interfaces.
inline constexpr vek::clsid_t kHttpFactorySelectorForDeprecatedFactoryClassId = 0x5284bbc5;

/// The engine's factory, with the current and the deprecated interfaces.
inline constexpr vek::clsid_t kHttpClientFactoryPplClassId = 0x5c1c251b;

/// The curl-based factory with the current interfaces.
inline constexpr vek::clsid_t kAdvancedHttpClientFactoryForUpdaterClassId = 0xbf0109b1;

/// The curl-based factory with the deprecated interfaces.
inline constexpr vek::clsid_t kAdvancedHttpClientFactoryClassId = 0x7d90f6b6;

/// The oldest curl-based factory: IHttpClientFactoryOld only, and no proxy provider.
inline constexpr vek::clsid_t kHttpClientFactoryClassId = 0x69dcd555;

/// Configures a factory as a whole, before its first client is made.
struct IHttpClientFactoryConstruct : vek::Interface<0xfe13b606> {
    virtual vek::result_t Construct(const http_client::HttpClientFactorySettings& settings) = 0;
};

enum class SubComponent : std::uint32_t { kHttpClient = 0, kCurl = 1, kOpenSsl = 2, kZlib = 3 };

struct ISubComponentVersion : vek::Interface<0x8de32e37> {
    /// The text lives as long as the factory.
    virtual vek::result_t GetVersionString(SubComponent component, vek::string_view_t& version) = 0;
};

namespace http_client {

struct IHttpClientFactory : vek::Interface<0x0b1d0d6b> {
    virtual vek::result_t CreateHttpClient(const HttpClientConfigBase& config, IHttpClientAsync** client) = 0;
};

struct IHttpClientFactory2 : vek::Interface<0xc0be1bd0> {
    virtual vek::result_t CreateHttpClient2(const HttpClientConfig2& config, IHttpClientAsync** client) = 0;
};

struct IHttpClientFactory3 : vek::Interface<0xb7b92b46> {
    virtual vek::result_t CreateHttpClient(const HttpClientConfig& config, IHttpClientAsyncWithEndpoint** client) = 0;
    virtual vek::result_t CreateHttpClient(const HttpClientConfig& config, IHttpClientAsync2** client) = 0;
};

}  // namespace http_client

// The deprecated factory interfaces.

struct IHttpClientFactoryOld : vek::Interface<0xf623e84a> {
    virtual vek::result_t CreateOldClientWithoutProxySupport(http_client::IHttpClient** client) = 0;

    // The defaults of the factory's clients. Only the factory of kHttpClientFactoryClassId has them; the others
    // answer kInvalidState.
    virtual vek::result_t SetProxySettings(const http_client::CurlProxyRecord& proxy) = 0;
    virtual vek::result_t SetErrorHandler(http_client::IHttpErrorHandler* handler) = 0;
};

struct IAdvancedHttpClientFactoryOld : vek::Interface<0x8c2a356b> {
    /// A client of this factory with its default settings, whatever `factoryClassId` names.
    virtual vek::result_t CreateClient(vek::clsid_t factoryClassId, http_client::IHttpClient** client) = 0;
};

struct IAdvancedHttpClientFactoryOld2 : vek::Interface<0xfb2d05fd> {
    virtual vek::result_t CreateClient(const http_client::TlsConfigOld& config, http_client::IHttpClient** client) = 0;

    /// A client with fixed TLS settings: TLS 1.2 or later, RSA keys of 2048 bits or more, SHA-2 signatures.
    virtual vek::result_t CreateQvInfrastructureCompatibleHttpClient(http_client::IHttpClient** client) = 0;
};

}  // namespace wirehub
