#pragma once

#include "http/curl/client/client_context.h"
#include "http/curl/request/pending_operation.h"
#include "http/curl/request/proxy_choice.h"
#include "http/curl/request/request_target.h"

namespace wirehub::http_client {

/// The proxies of a request, in the order to try them, and the logins to offer them.
///
/// They come from the request's custom settings, else from the client's provider, which hears how each did. A client
/// with neither may have a proxy record, which its error handler may replace.
class ProxyRoute {
public:
    enum class Verdict {
        kGiveUp,
        kRetry,     ///< With the new Choice().
        kPrompting  ///< Await Prompt(), then call OnPromptAnswered.
    };

    ProxyRoute(const RequestLog& log, ClientContext& client, const CurlRequestParameters& request,
               const RequestTarget& target, vek::IMemoryCryptor* cryptor);
    ~ProxyRoute();

    /// Starts over for the target's present URL. The provider may block.
    void ResolveProxy();
    const ProxyChoice& Choice() const noexcept { return m_choice; }

    /// Whether a proxy's demand for a login, in answer to the coming attempt, would be answered: with a login that has
    /// not yet been offered, by the next proxy, or by the error handler's record. Such a demand is never the answer.
    bool AnswersLoginDemand() const;

    /// The proxy that the statistics name; null for none.
    const ProxySettings* Used() const noexcept;

    void UpdateProxyInfo();

    /// Judges an attempt that has ended with `result` or, after a success, with `status` and `headers`.
    Verdict OnAttemptEnded(vek::result_t result, std::uint16_t status, const HttpHeaders& headers);

    PendingOperation& Prompt() const noexcept;
    Verdict OnPromptAnswered();

private:
    class AsyncPromptCallbacksProxy;

    bool HasList() const noexcept { return m_provider || m_request.settings.customProxySettings; }
    bool HasCurrentProxy() const noexcept { return m_index < m_candidates.size() && !Current().address.empty(); }
    ProxySettings& Current() noexcept { return m_candidates[m_index]; }
    const ProxySettings& Current() const noexcept { return m_candidates[m_index]; }
    ProxyAuthSupport CheckSupport(const ProxySettings& proxy) const;
    vek::wstring_t WideUrl() const;

    void ReadProxyRecord();
    void ResolveList();
    void SkipUnsupportedProxyTypes();
    ProxySettings MakeCandidate(const ProxySettings& proxy) const;
    void UpdateProxyOnFailure(bool loginRefused);

    Verdict TrySpecifiedProxy(std::uint16_t status);
    Verdict TryOfferedSchemes(const HttpHeaders& headers);
    Verdict TryProxyAuth(const ProxySettings& candidate);
    Verdict TryNextProxies();
    Verdict GetProxyAuthenticationAsync();
    Verdict Retry(const char* reason = ": try next proxy: ");

    const RequestLog m_log;
    ClientContext& m_client;
    const CurlRequestParameters& m_request;
    const RequestTarget& m_target;
    vek::IMemoryCryptor* const m_cryptor;
    IProxySettingsProvider* const m_provider;

    CurlProxyRecord m_record;
    ProxyList m_resolved;    ///< As they were found, with all their credentials.
    ProxyList m_candidates;  ///< The same, with the credentials to offer now.
    std::size_t m_index = 0;
    ProxyChoice m_choice;
    vek::objptr_t<AsyncPromptCallbacksProxy> m_prompt;
};

}  // namespace wirehub::http_client
