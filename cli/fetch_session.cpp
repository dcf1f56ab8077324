/*
 * Turns one parsed command into a client that can start many requests. The constructor reads the
 * password, builds the host, registers flags and services there, and then has the selected factory
 * make the client. Each Start afterwards sends one request through that shared client, with the
 * session's common options and an upload body of its own. When a login fails, the caller can ask
 * the same session whether the current user lacks one.
 */
#include "cli/fetch_session.h"

#include <wirehub/http_client_factory.h>
#include <wirehub/http_feature_flags.h>
#include <wirehub/ssl_session_cache.h>

#include "cli/login_check.h"
#include "cli/password.h"
#include "host/proxy_services.h"
#include "host/revocation_services.h"
#include "vek/error/guard.h"
#include "vek/io/file_io.h"
#include "vek/text/ascii.h"
#include "vek/text/utf.h"

namespace wirehub::cli {
namespace {

using namespace http_client;

/// The smallest server keys that a command-line client is expected to take, in bytes: RSA-2048 and a 256-bit curve.
constexpr std::uint32_t kLeastRsaKeyBytes = 2048 / 8;
constexpr std::uint32_t kLeastEcKeyBytes = 256 / 8;

/// Only revocation checks keep anything; by default they do so in the user's cache folder.
std::filesystem::path ChooseDataDir(const FetchCommand& command) {
    // A folder named by the user wins even without revocation checks. With neither, the path
    // returned is empty and the environment is not consulted.
    if (!command.dataDir.empty() || !command.revocation)
        return command.dataDir;
    // A variable that is set but empty counts as unset, here and for HOME; otherwise the cache
    // would land in a relative path.
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache)
        return std::filesystem::path(cache) / "wirehub";
    const char* home = std::getenv("HOME");
    // With HOME=/home/u the result is /home/u/.cache/wirehub; with no usable HOME there is nothing
    // to fall back on.
    VEK_CHECK(home && *home, "No folder for the revocation cache; name one with --data-dir");
    return std::filesystem::path(home) / ".cache" / "wirehub";
}

}  // namespace

FetchSession::FetchSession(const FetchCommand& command)
    : m_command(command),
      m_password(command.user.empty() ? vek::CompactString()
                                      : ReadPassword("WIREHUB_PASSWORD", "Password for " + command.user)),
      m_pacFailures(command.pacUrl, vek::TraceLevel{command.traceLevel}),
      m_host(m_pacFailures.HostOptions({.dataDir = ChooseDataDir(command)})) {
    // Services come first, so that the flags, session cache, proxy and revocation support are
    // already in the host when the factory creates the client.
    RegisterServices();
    m_client = CreateClient();
}

// Since this is noexcept, the work runs inside Guard, and a failure such as an upload file that
// cannot be opened has to come back as a result code. The repeating caller relies on that to count
// a request that never started.
vek::result_t FetchSession::Start(std::string_view url, vek::IIO* sink, IAsyncHttpRequestCallback3* callback,
                                  IAsyncHttpRequestController** controller) const noexcept {
    return vek::Guard(m_host.Locator(), [&] {
        using namespace vek::system;
        // The file is opened anew for each request, so repeated or parallel uploads do not share a
        // read position. Without an upload, body stays null, which also selects GET below; a
        // method given in the command overrides both defaults.
        vek::objptr_t<vek::IIO> body;
        if (!m_command.uploadFile.empty())
            body = OpenFileIo(m_command.uploadFile, FileAccess::kRead, FileDisposition::kOpenExisting);
        const HttpMethod method = m_command.method.value_or(body ? HttpMethod::kPut : HttpMethod::kGet);
        return m_client->Request(url, m_options, method, body.get(), sink, callback, controller);
    });
}

std::string FetchSession::FindMissingLogin(std::string_view url) const {
    // Only a scheme chosen without a user name depends on the current user's own login. In other
    // cases the text is empty, which the caller takes as nothing to report.
    return m_command.user.empty() && m_command.auth ? cli::FindMissingLogin(m_host, *m_command.auth, url) : "";
}

void FetchSession::RegisterServices() {
    // The flags are set for the engine alone; with the curl stack they keep whatever the host
    // gives them.
    if (m_command.stack == HttpStack::kEngine) {
        m_host.Flags().Set(features::kPplIsSupportedByProductFilter, "true");
        m_host.Flags().Set(features::kUsePplInProduction, "1");
        m_host.Flags().Set(features::kEnableHttp2ForPplInProduction, "true");
    }
    m_host.Locator()->Register<ISslSessionCache>(m_host.Create<ISslSessionCache>(kSslSessionCacheClassId));

    // The proxy has its own user and password, apart from the server's. The password is read only
    // when a proxy user is named, so that other runs do not ask for it.
    host::ProxyOptions proxy{.fixedProxy = m_command.proxy, .pacUrl = m_command.pacUrl};
    if (!m_command.proxyUser.empty()) {
        proxy.credentials.userName = vek::text::ToWide(m_command.proxyUser);
        proxy.credentials.password = vek::text::SecretToUtf16(
            ReadPassword("WIREHUB_PROXY_PASSWORD", "Proxy password for " + m_command.proxyUser));
    }
    if (host::MayNeedProxy(proxy))
        host::RegisterProxyServices(m_host, proxy);
    if (m_command.revocation)
        host::RegisterRevocationServices(m_host);
}

vek::objptr_t<IHttpClientAsync2> FetchSession::CreateClient() const {
    // The file's bytes and the array over them stay in scope until CreateHttpClient has returned,
    // so config can point at them while the client is made.
    const vek::bytes_t roots = vek::system::ReadWholeFile(m_command.caFile);
    const CertificateBlob authorities[] = {{roots, CertificateFormat::kPem}};

    HttpClientConfig config;
    config.caCertificates = authorities;
    config.supportedTlsVersion = TlsVersion::kTls12;
    config.certificateRsaPublicKeySize = kLeastRsaKeyBytes;
    config.certificateECDSAPublicKeySize = kLeastEcKeyBytes;
    config.checkCertificateRevocation = m_command.revocation;
    // Protocol version and multiplexing are switched together; without the option both keep the
    // config's defaults.
    if (m_command.http2) {
        config.httpProtocolVertion = HttpProtocolVersion::kHttp2;
        config.multiplexingSupport = MultiplexingSupport::kHttp2;
    }

    vek::objptr_t<IHttpClientAsync2> client;
    VEK_CHECK_RESULT(
        m_host.Create<IHttpClientFactory3>(kHttpFactorySelectorClassId)->CreateHttpClient(config, client.put()),
        "Cannot create the client");
    return client;
}

// Builds what all requests of the session share. A user without a scheme gets basic; a scheme
// without a user goes out with an empty name and password; with neither, authorization is left
// untouched.
HttpRequestOptions2 FetchSession::MakeRequestOptions() const {
    HttpRequestOptions2 options;
    for (const std::string_view header : m_command.headers) {
        const std::size_t colon = header.find(':');
        options.headers.push_back({header.substr(0, colon), vek::text::Trim(header.substr(colon + 1))});
    }
    // One setting bounds both the connection and the whole request, so connecting has no shorter
    // limit of its own.
    options.connectTimeoutMs = options.requestTimeoutMs = m_command.timeoutMs;
    options.maxRedirects = m_command.maxRedirects;
    options.acceptEncoding = m_command.compressed ? "gzip, deflate" : "";
    // Without a user name, NTLM and Negotiate log in as the current user, as from the Kerberos ticket cache.
    if (!m_command.user.empty() || m_command.auth)
        options.authorization = {m_command.auth.value_or(AuthorizationKind::kBasic), m_command.user, m_password};
    return options;
}

}  // namespace wirehub::cli
