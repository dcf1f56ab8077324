#pragma once

#include <vek/implements.h>

#include "crypto/loader.h"
#include "http/curl/client/cert_revocation.h"
#include "http/curl/client/client_context.h"
#include "http/curl/client/client_setup.h"
#include "http/curl/request/request_parameters.h"

namespace wirehub::revocation {
class StatusQuery;
struct Download;
}  // namespace wirehub::revocation

namespace wirehub::http_client {

class HttpAsyncOperationController;

/// The curl-based client. It keeps settings and starts requests, each with a copy of them; the requests do the rest.
/// Its destruction cancels those that are left, and waits for them.
class HttpClientImpl final
    : public vek::Implements<IHttpClient, IHttpClientEncryption, IHttpClientEncryption2,
                             IHttpClientServerCertificatePolicy, IHttpClientCertificateHandler,
                             IHttpClientCaCertificates, IHttpClientAcceptEncoding, IHttpClientRedirectProtocols,
                             IHttpClientTlsVersion, IHttpClientAsync, IHttpClientAsyncWithSni,
                             IHttpClientAsyncWithEndpoint, IHttpClientAsync2, IHttpClientServerAuthentication,
                             IHttpClientCertificates2, IHttpClientCertRevocation> {
public:
    HttpClientImpl(const vek::ServiceLocatorHolder& host, ClientServices services, ClientSettings settings);
    ~HttpClientImpl() override;

    // Settings, in client_setters.cpp.
    vek::result_t SetProxySettings(const CurlProxyRecord& proxy) override;
    vek::result_t GetProxySettings(CurlProxyRecord& proxy) override;
    vek::result_t SetErrorHandler(IHttpErrorHandler* handler) override;
    vek::result_t SetKeepAlive(bool enabled, std::uint32_t idleMs) override;
    vek::result_t SetEncryptionInfo(std::span<const CipherSuite> cipherSuites) override;
    vek::result_t SetSupportedServerCertificateSignatures(std::span<const SignatureAlgorithm> algorithms) override;
    vek::result_t SetSupportedServerCertificateMinimumPublicKeySize(PublicKeyType type, std::uint32_t bytes) override;
    vek::result_t SetOidForLeafCertificate(vek::bytes_view_t oid) override;
    void DisableCertificateSubjectCheck() override;
    void SetCertificateRevocationPolicy(CheckPolicy policy) override;
    vek::result_t SetCertificateHandler(IHttpsCertificateHandler* handler) override;
    vek::result_t SetCaCertificateInfo(std::span<const vek::bytes_view_t> certificates) override;
    vek::result_t SetAcceptEncoding(vek::string_view_t encodings) override;
    vek::result_t SetRedirectProtocols(std::uint32_t protocols) override;
    vek::result_t SetSupportedTlsVersion(TlsVersion version) override;
    void ApplyClientConfig(IHttpConnectionObserver* observer, ICustomDnsResolver* resolver,
                           ICertificateHandler* handler, bool checkCertificateRevocation,
                           HttpProtocolVersion httpVersion, std::uint32_t proxyAuthorizationFlags,
                           bool useLocalSslSessionCache) override;
    void DisableServerCertificateCheckOnEmptyCaCertificates() override;
    vek::result_t SetServerAuthenticationStrategy(ServerAuthenticationStrategy strategy) override;
    void SetCaCertificateInfo(std::span<const CertificateBlob> certificates) override;
    void SetClientAuth(const ClientAuth& auth) override;

    // Requests.
    vek::result_t Request(vek::wstring_view_t url, const RequestOptions& options, HttpMethod method, vek::IIO* body,
                          vek::IIO* sink, HttpResponseInfo& response) override;
    vek::result_t RequestAsync(vek::wstring_view_t url, const RequestOptions& options, HttpMethod method,
                               vek::IIO* body, vek::IIO* sink, IHttpRequestCallback* callback,
                               IHttpRequestController** controller) override;
    vek::result_t Request(vek::string_view_t url, const HttpRequestOptions& options, HttpMethod method, vek::IIO* body,
                          vek::IIO* sink, IAsyncHttpRequestCallback* callback,
                          IAsyncHttpRequestController** controller) override;
    vek::result_t Request(const vek::string_t& url, const vek::string_t& sni, const HttpRequestOptions& options,
                          HttpMethod method, vek::IIO* body, vek::IIO* sink, IAsyncHttpRequestCallback* callback,
                          IAsyncHttpRequestController** controller) override;
    vek::result_t Request(vek::string_view_t url, const HttpRequestEndpoint& endpoint,
                          const HttpRequestOptions& options, HttpMethod method, vek::IIO* body, vek::IIO* sink,
                          IAsyncHttpRequestCallback* callback, IAsyncHttpRequestController** controller) override;
    vek::result_t Request2(vek::string_view_t url, const HttpRequestEndpoint& endpoint,
                           const HttpRequestOptions& options, HttpMethod method, vek::IIO* body, vek::IIO* sink,
                           IAsyncHttpRequestCallback2* callback, IAsyncHttpRequestController** controller) override;
    vek::result_t RequestToEndpoint(vek::string_view_t url, const HttpRequestEndpoint& endpoint,
                                    const HttpRequestOptions& options, HttpMethod method, vek::IIO* body,
                                    vek::IIO* sink, IAsyncHttpRequestCallback* callback,
                                    IAsyncHttpRequestController** controller) override;
    vek::result_t Request(vek::string_view_t url, const HttpRequestEndpoint& endpoint,
                          const HttpRequestOptions& options, HttpMethod method, vek::IIO* body, vek::IIO* sink,
                          IAsyncHttpRequestCallback3* callback, IAsyncHttpRequestController** controller) override;
    vek::result_t Request(vek::string_view_t url, const HttpRequestOptions2& options, HttpMethod method, vek::IIO* body,
                          vek::IIO* sink, IAsyncHttpRequestCallback3* callback,
                          IAsyncHttpRequestController** controller) override;

    /// A request with a copy of the client's settings, which selects no local socket.
    /// Throws kInvalidArgument for a scheme other than http and https.
    CurlRequestParameters MakeRequestParameters(vek::string_view_t url, HttpMethod method, vek::IIO* body,
                                                vek::IIO* sink) const;

    /// The controller of a request that is yet to be started.
    vek::objptr_t<HttpAsyncOperationController> MakeRequest(CurlRequestParameters parameters);

    // Revocation, in client_revocation.cpp.
    vek::result_t TryToRequestCertStatusUsingOcspAsync(const Question& question,
                                                       IHttpRequestController** controller) override;
    vek::result_t TryToRequestCertStatusUsingCrlAsync(const Question& question,
                                                      IHttpRequestController** controller) override;
    void CheckOcspStapplingStatus(ICertRevokeCache* cache, vek::bytes_view_t staple, const revocation::Subject& server,
                                  IRevokationRequestCallback* callback) override;

private:
    /// What the current interfaces have in common.
    struct Call {
        vek::string_view_t url;
        const HttpRequestOptions& options;
        HttpMethod method;
        vek::IIO* body;
        vek::IIO* sink;
        IAsyncHttpRequestController** controller;
        vek::string_view_t sni;
        std::optional<vek::network::IpEndpoint> endpoint;
        std::uint32_t endpointFlags = 0;
    };

    template <class Callback>
    vek::result_t StartCurrentRequest(const Call& call, Callback* callback) noexcept;
    CurlRequestParameters MakeCurrentRequest(const Call& call) const;
    CurlRequestParameters MakeDeprecatedRequest(vek::wstring_view_t url, const RequestOptions& options,
                                                HttpMethod method, vek::IIO* body, vek::IIO* sink) const;

    vek::result_t Ask(std::unique_ptr<revocation::StatusQuery> query, const Question& question,
                      IHttpRequestController** controller);
    CurlRequestParameters MakeRevocationRequest(const revocation::Download& download, const Question& question) const;

    template <class Change>
    vek::result_t ChangeSettings(Change change) noexcept;
    template <class Change>
    vek::result_t ChangeTlsSettings(Change change) noexcept;

    const crypto::CryptoSslLoader::Reference m_crypto;
    ClientContext m_context;
    vek::ITracer* const m_tracer = m_context.host.Tracer();
    mutable std::mutex m_settingsMutex;
    ClientSettings m_settings;
};

}  // namespace wirehub::http_client
