#pragma once

#include <vek/cancellation.h>
#include <vek/containers.h>
#include <vek/tracer.h>

#include <vector>

namespace wirehub::proxy {

inline constexpr std::uint16_t kHttpPort = 80;
inline constexpr std::uint16_t kHttpsPort = 443;

/// Why a PAC or WPAD query has no answer, in the numbering from which the result codes derive.
enum class AutoProxyError : std::uint32_t {
    kSuccess = 0,
    kNotEnoughMemory = 8,
    kInternalError = 1359,
    kInvalidUrl = 12005,
    kUnrecognizedScheme = 12006,
    kLoginFailure = 12015,
    kOperationCancelled = 12017,
    kBadAutoProxyScript = 12166,
    kUnableToDownloadScript = 12167,
    kAutodetectionFailed = 12180,
};

struct AutoProxyOptions {
    bool IsWpad() const noexcept { return autoConfigUrl.empty(); }

    /// The PAC file; empty to find it by WPAD.
    vek::wstring_t autoConfigUrl;

    /// Whether the user's Kerberos tickets may answer a server that wants a login for the file.
    bool autoLogonIfChallenged = false;
};

enum class ProxyScheme : std::uint32_t { kDirect = 0, kHttp = 1, kHttps = 2, kSocks = 4 };

struct AutoProxyEntry {
    /// A proxy that the module speaks to in plain HTTP. One that wants TLS is not, whatever it would accept.
    bool IsHttpProxy() const noexcept { return scheme == ProxyScheme::kHttp; }
    bool operator==(const AutoProxyEntry&) const = default;

    ProxyScheme scheme = ProxyScheme::kDirect;
    vek::wstring_t host;
    std::uint16_t port = 0;
};

struct AutoProxyAnswer {
    AutoProxyError error = AutoProxyError::kSuccess;
    std::vector<AutoProxyEntry> entries;
};

/// Finds, downloads and runs PAC scripts, and keeps them for a while. Called from any thread.
/// The operations block. Cancelling ends them at once, or after the name lookup that they are in.
class AutoProxyService {
public:
    virtual ~AutoProxyService() = default;

    virtual AutoProxyAnswer GetProxyForUrl(vek::wstring_view_t url, const AutoProxyOptions& options,
                                           const vek::CancellationToken& token) noexcept = 0;

    /// Whether WPAD finds the URL of a script.
    virtual AutoProxyError DetectAutoProxyConfigUrl(const vek::CancellationToken& token) noexcept = 0;
};

std::unique_ptr<AutoProxyService> OpenAutoProxyService(vek::ITracer* tracer);

}  // namespace wirehub::proxy
