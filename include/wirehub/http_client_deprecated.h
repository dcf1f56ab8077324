#pragma once

#include <vek/request_controller.h>
#include <vek/secret.h>
#include <wirehub/http_client.h>
#include <wirehub/http_client_config.h>

#include <memory>
#include <variant>

/// The oldest client interface and its family of setters. A setter may be called at any time, from any thread, and
/// bears on the requests that start later. A request's body and sink must not block, as http_client.h says.
///
/// UNTIL A CA IS SET, by SetCaCertificateInfo or by a request's SslCerificatesFile, THE SERVER IS NOT AUTHENTICATED:
/// anyone on the network can pose as it. Given both, the engine takes the former and the curl-based client the latter.
namespace wirehub::http_client {

/// The root of the logins of the deprecated interface.
struct HttpAuthorizationSettings {
    static constexpr std::uint32_t kTypeId = 0x7ed0b3d0;
};

struct BasicAuthorizationSettings : HttpAuthorizationSettings {
    static constexpr std::uint32_t kTypeId = 0x0849e04e;

    vek::string_t userName;
    vek::CompactString password;
};

/// An empty user name stands for the current user.
template <std::uint32_t TypeId>
struct DomainAuthorizationSettings : HttpAuthorizationSettings {
    static constexpr std::uint32_t kTypeId = TypeId;

    vek::wstring_t userName;
    vek::wstring_t domain;
    vek::CompactString16 password;
};

using NtlmAuthorizationSettings = DomainAuthorizationSettings<0x35965149>;
using NegotiateAuthorizationSettings = DomainAuthorizationSettings<0x6821bae3>;

using AuthorizationSettingsHolder =
    std::variant<std::monostate, BasicAuthorizationSettings, NtlmAuthorizationSettings, NegotiateAuthorizationSettings>;

struct RequestOptions {
    HttpHeaders HeaderFields;
    std::uint32_t ConnectionTimeOut = 0;  ///< In milliseconds; 0 is kDefaultConnectTimeoutMs.
    std::uint32_t RequestTimeOut = 0;     ///< In milliseconds; 0 is kDefaultRequestTimeoutMs.
    std::uint16_t MaximumRedirectsCount = kDefaultMaxRedirects;
    AuthorizationSettingsHolder AuthorizationSettings;  ///< The engine ignores it.
    vek::wstring_t SslCerificatesFile;                  ///< The path of a PEM file of trusted CAs.
};

struct HttpRequestDescription {
    vek::wstring_t Url;
    HttpMethod RequestType = HttpMethod::kGet;
    std::shared_ptr<const RequestOptions> RequestParams;  ///< The engine leaves it empty.
};

struct HttpResponseInfo {
    HttpHeaders HeaderFields;
    vek::string_t DataContentType;
    std::uint16_t StatusCode = 0;
    vek::string_t ServerAddress;
};

struct HttpRequestProgress {
    std::uint64_t UploadFullSize = 0;
    std::uint64_t UploadProcessedSize = 0;
    std::uint64_t DownloadFullSize = 0;
    std::uint64_t DownloadCurrentSize = 0;
};

/// The proxy of a client that has no proxy provider. An empty host is none; a Negotiate login is not used.
struct CurlProxyRecord {
    vek::string_t host;
    std::uint32_t port = 0;
    AuthorizationSettingsHolder authorization;
};

/// The handle of a request. It also answers IHttpRequestProgress and IHttpRequestRedirectInfo.
/// Its TimedWait gives kOperationTimeout while the request runs.
using IHttpRequestController = vek::IRequestController;

struct IHttpRequestProgress : vek::Interface<0xc3c28966> {
    /// The curl-based client answers kFalse while the request runs.
    virtual vek::result_t GetRequestProgress(HttpRequestProgress& progress) = 0;
};

/// The engine answers kInvalidState until the request has succeeded.
struct IHttpRequestRedirectInfo : vek::Interface<0xab3defd8> {
    virtual vek::result_t GetRedirectUrl(vek::string_t& url) = 0;
    virtual vek::result_t GetEffectiveUrl(vek::string_t& url) = 0;
};

/// Exactly one of the two is called, on a pool thread. The codes are those of IAsyncHttpRequestCallback2.
struct IHttpRequestCallback : vek::Interface<0x880c454b> {
    virtual vek::result_t OnRequestCompleted(const HttpRequestDescription& request, const HttpResponseInfo& response,
                                             vek::result_t result) = 0;
    virtual vek::result_t OnRequestFailed(const HttpRequestDescription& request, vek::result_t result) = 0;
};

struct IHttpClient;

/// Asked, on a pool thread, when the proxy of a CurlProxyRecord refuses a request or a server demands a proxy.
struct IHttpErrorHandler : vek::IObject {
    using Extends = vek::IObject;

    /// kOk repeats the request through `proxy` as the handler has left it.
    virtual vek::result_t OnProxyError(IHttpClient* client, std::uint32_t statusCode,
                                       const HttpRequestDescription& request, CurlProxyRecord& proxy) = 0;
};

struct IHttpClient : vek::Interface<0x3e908636> {
    // Only the clients of HttpClientFactoryImpl have these three; the others answer kInvalidState.
    virtual vek::result_t SetProxySettings(const CurlProxyRecord& proxy) = 0;

    /// kFalse when the record is the factory's.
    virtual vek::result_t GetProxySettings(CurlProxyRecord& proxy) = 0;
    virtual vek::result_t SetErrorHandler(IHttpErrorHandler* handler) = 0;

    virtual vek::result_t SetKeepAlive(bool enabled, std::uint32_t idleMs) = 0;

    /// Runs a request to its end. A failure leaves `response` alone.
    virtual vek::result_t Request(vek::wstring_view_t url, const RequestOptions& options, HttpMethod method,
                                  vek::IIO* body, vek::IIO* sink, HttpResponseInfo& response) = 0;

    virtual vek::result_t RequestAsync(vek::wstring_view_t url, const RequestOptions& options, HttpMethod method,
                                       vek::IIO* body, vek::IIO* sink, IHttpRequestCallback* callback,
                                       IHttpRequestController** controller) = 0;
};

enum class CertificateErrorKind : std::uint8_t {
    kNone = 0,
    kUnknownIssuer = 1,
    kValidityPeriod = 2,
    kSignature = 3,
    kOther = 4,
    kHostName = 5,
};

struct ChainCertificate {
    vek::bytes_t der;
    vek::vector_t<CertificateErrorKind> errors;
};

/// Has the last word on a server's chain, ahead of an ICertificateHandler. Runs on the I/O or processing thread.
struct IHttpsCertificateHandler : vek::Interface<0x72dfaf79> {
    /// The chain starts with the leaf. The verdict is `overallStatusOk` alone.
    virtual vek::result_t OnHttpsValidateCertificates(IHttpClient* client, const HttpRequestDescription& request,
                                                      std::span<const ChainCertificate> chain,
                                                      bool& overallStatusOk) = 0;
};

struct IHttpClientEncryption : vek::Interface<0x1274d98f> {
    virtual vek::result_t SetEncryptionInfo(std::span<const CipherSuite> cipherSuites) = 0;
};

struct IHttpClientEncryption2 : vek::Interface<0x67c05465> {
    virtual vek::result_t SetEncryptionInfo(std::span<const CipherSuite> cipherSuites) = 0;
};

enum class PublicKeyType : std::uint8_t { kRsa = 0, kEcdsa = 1 };

struct IHttpClientServerCertificatePolicy : vek::Interface<0xaa9a1aa4> {
    virtual vek::result_t SetSupportedServerCertificateSignatures(std::span<const SignatureAlgorithm> algorithms) = 0;
    virtual vek::result_t SetSupportedServerCertificateMinimumPublicKeySize(PublicKeyType type,
                                                                            std::uint32_t bytes) = 0;

    /// The DER form of an extended key usage that the leaf must have.
    virtual vek::result_t SetOidForLeafCertificate(vek::bytes_view_t oid) = 0;
    virtual void DisableCertificateSubjectCheck() = 0;
    virtual void SetCertificateRevocationPolicy(CheckPolicy policy) = 0;
};

struct IHttpClientCertificateHandler : vek::Interface<0x96242397> {
    virtual vek::result_t SetCertificateHandler(IHttpsCertificateHandler* handler) = 0;
};

struct IHttpClientCaCertificates : vek::Interface<0xecae8144> {
    /// Replaces the trusted CAs with these DER certificates.
    virtual vek::result_t SetCaCertificateInfo(std::span<const vek::bytes_view_t> certificates) = 0;
};

struct IHttpClientAcceptEncoding : vek::Interface<0x7315798a> {
    virtual vek::result_t SetAcceptEncoding(vek::string_view_t encodings) = 0;
};

struct IHttpClientRedirectProtocols : vek::Interface<0x00f1fccc> {
    virtual vek::result_t SetRedirectProtocols(std::uint32_t protocols) = 0;
};

struct IHttpClientTlsVersion : vek::Interface<0xf107a156> {
    virtual vek::result_t SetSupportedTlsVersion(TlsVersion version) = 0;
};

}  // namespace wirehub::http_client
