#pragma once

#include <chrono>

#include "http/curl/client/client_context.h"
#include "http/curl/request/pending_operation.h"
#include "http/curl/request/proxy_choice.h"
#include "http/curl/request/request_target.h"

namespace wirehub::http_client {

/// Finds the addresses that an attempt connects to, the server's or its proxy's, and hands them to libcurl.
///
/// The host's DNS services are asked, or without them the system. When that fails, libcurl may try by itself: this
/// fallback can be forbidden, and the client remembers the hosts that needed it. Where there is no fallback, the two
/// steps throw kCouldntResolveHost or kCouldntResolveProxy.
class NameResolution {
public:
    NameResolution(const RequestLog& log, ClientContext& client, const CurlRequestParameters& request,
                   const RequestTarget& target);
    ~NameResolution();

    /// May block in the host's services. Unless it gives null, await the operation and then call FinishDnsResolve.
    PendingOperation* StartDnsResolve(CurlHandles& curl, const ProxyChoice& proxy, const vek::CancellationToken& token);
    /// `deadline` ends the attempt's connect time, which libcurl's own lookup would have to share.
    void FinishDnsResolve(CurlHandles& curl, std::chrono::steady_clock::time_point deadline);

    void OnTransferEnded(vek::result_t result) noexcept;
    void OnRequestFinished(vek::result_t result);

private:
    class AsyncLookup;
    using AddressTexts = vek::vector_t<vek::string_t>;

    void ChooseName(const ProxyChoice& proxy);
    template <class Resolver>
    PendingOperation* StartAsync(Resolver& resolver, const vek::CancellationToken& token);
    /// On a thread of its own: the system may take seconds, and the request's pool has few threads.
    PendingOperation* StartSystemLookup();
    AddressTexts ResolveWithDnsClient() const;
    vek::result_t ResolveDomainName(AddressTexts& addresses) const;
    void PinResolvedAddresses(CurlHandles& curl, const AddressTexts& addresses);
    bool IsFallbackForbidden() const noexcept;
    void FallBack();

    const RequestLog m_log;
    ClientContext& m_client;
    const ClientSettings& m_settings;
    const RequestTarget& m_target;
    const std::uint32_t m_timeoutMs;

    // Of the present attempt.
    vek::string_t m_name;
    std::uint16_t m_port = 0;
    bool m_isProxy = false;
    bool m_fallbackWasUsed = false;
    bool m_leftToCurl = false;
    vek::objptr_t<AsyncLookup> m_lookup;
};

}  // namespace wirehub::http_client
