#include "http/curl/request/name_resolution.h"

#include <vek/pplx.h>

#include "features/http_features.h"
#include "http/curl/processor/processor_facade.h"
#include "platform/system_lookup.h"
#include "tasks/task.h"
#include "vek/error/check.h"
#include "vek/error/guard.h"
#include "vek/network/address_text.h"
#include "vek/text/parse_number.h"
#include "vek/trace/joined.h"

namespace wirehub::http_client {
namespace {

using vek::network::IpAddress;
using vek::network::MaskUrl;

/// What libcurl takes for a proxy that names none.
constexpr std::uint16_t kDefaultProxyPort = 1080;

vek::vector_t<vek::string_t> ToTexts(std::span<const IpAddress> addresses) {
    vek::vector_t<vek::string_t> texts;
    for (const IpAddress& address : addresses)
        texts.push_back(vek::trace::ToText(address));
    return texts;
}

}  // namespace

/// The task's continuation holds it, and so keeps the module loaded until a cancelled lookup has ended too.
class NameResolution::AsyncLookup final : public vek::Implements<vek::IObject>, public PendingOperation {
public:
    explicit AsyncLookup(vek::ITracer* tracer) : m_tracer(tracer) {}

    void OnTaskEnded(const pplx::task<AddressList>& task) noexcept {
        AddressList found;
        Answer(vek::Guard(m_tracer, kTag, [&] { found = task.get(); }), [&] { addresses = std::move(found); });
    }

    void OnSystemAnswer(const platform::SystemAnswer& answer) noexcept {
        Answer(answer.failure, [&] {
            systemStatus = answer.status;
            systemTook = answer.took;
            addresses.assign(answer.addresses.begin(), answer.addresses.end());
        });
    }

    AddressList addresses;
    std::optional<platform::LookupStatus> systemStatus;  ///< When the system was asked.
    std::chrono::steady_clock::duration systemTook{};

private:
    const vek::objptr_t<vek::ITracer> m_tracer;
};

NameResolution::NameResolution(const RequestLog& log, ClientContext& client, const CurlRequestParameters& request,
                               const RequestTarget& target)
    : m_log(log),
      m_client(client),
      m_settings(request.settings),
      m_target(target),
      m_timeoutMs(request.ConnectTimeoutMs()) {}

NameResolution::~NameResolution() = default;

PendingOperation* NameResolution::StartDnsResolve(CurlHandles& curl, const ProxyChoice& proxy,
                                                  const vek::CancellationToken& token) {
    // With the second option, libcurl abandons its resolver thread when a transfer ends, and does not wait for it.
    curl.Set(CURLOPT_DNS_CACHE_TIMEOUT, 0L);
    curl.Set(CURLOPT_QUICK_EXIT, 1L);
    m_fallbackWasUsed = m_leftToCurl = false;
    ChooseName(proxy);

    const CustomDnsServices& dns = m_settings.dns;
    const bool asksHost = (dns.dnsClient || dns.customResolver) && (!m_isProxy || m_settings.useDnsClientForProxy);
    const std::optional<IpAddress> literal = vek::network::ParseIpAddress(m_name);
    if (literal && literal->IsIpv6()) {
        TRACE_REQUEST(INFO, m_log) << " host " << m_name << " is ipv6 address. not performing resolve";
    } else if (m_client.systemResolverHosts.Erase(m_target.Origin().Host()) && !IsFallbackForbidden()) {
        TRACE_REQUEST(INFO, m_log) << ": using fallback system resolver";
        FallBack();
    } else if (asksHost && dns.IsAsynchronous()) {
        TRACE_REQUEST(INFO, m_log) << " using async dns client";
        return StartAsync(*dns.asyncDnsClient, token);
    } else if (asksHost) {
        PinResolvedAddresses(curl, ResolveWithDnsClient());
    } else if (dns.IsAsynchronous()) {
        TRACE_REQUEST(INFO, m_log) << " Dns resolve is not performed. Using system resolver.";
        m_fallbackWasUsed = true;
        return StartAsync(*dns.asyncResolver, token);
    } else if (!literal) {
        TRACE_REQUEST(INFO, m_log)
            << " Dns resolve is not performed. Using system resolver to help curl resolve address.";
        if (const auto known = m_client.systemAnswers.Find(m_name))
            PinResolvedAddresses(curl, ToTexts(*known));
        else
            return StartSystemLookup();
    }
    return nullptr;
}

void NameResolution::FinishDnsResolve(CurlHandles& curl, std::chrono::steady_clock::time_point deadline) {
    const auto lookup = std::exchange(m_lookup, nullptr);
    const vek::result_t result = lookup->Close();
    // libcurl's own lookup would take as long again.
    VEK_REQUIRE(result != vek::kOperationTimeout && result != vek::kOperationCancelled, result, "The lookup of ",
                m_name, " did not end in time");
    VEK_REQUIRE(result != vek::kOutOfMemory, result, "The lookup of ", m_name, " failed");
    // No connection could be made either, and the name may well be known.
    VEK_REQUIRE(lookup->systemStatus != platform::LookupStatus::kNoDescriptors, kCouldntConnect,
                "No file descriptor is left to resolve ", m_name);
    if (lookup->systemStatus == platform::LookupStatus::kFound)
        m_client.systemAnswers.Remember(m_name, lookup->addresses);
    else if (lookup->systemStatus)
        VEK_TRACE_ERROR(m_log.tracer) << kTag << "getaddrinfo failed " << *lookup->systemStatus;
    // The system's servers gave no answer, and libcurl would ask them again in what is left of the attempt's time.
    // When they took longer than that to fail, as they do for a request that joined the lookup late, asking again
    // would only hold the request to its deadline.
    const auto left = deadline - std::chrono::steady_clock::now();
    VEK_REQUIRE(lookup->systemStatus != platform::LookupStatus::kFailed || lookup->systemTook < left,
                m_isProxy ? kCouldntResolveProxy : kCouldntResolveHost, "The system's resolver failed for ", m_name,
                " after ", std::chrono::duration_cast<std::chrono::milliseconds>(lookup->systemTook).count(),
                " ms, more than is left");
    PinResolvedAddresses(curl, ToTexts(lookup->addresses));
}

void NameResolution::ChooseName(const ProxyChoice& proxy) {
    m_isProxy = !proxy.IsDirect();
    m_name = m_isProxy ? proxy.address : m_target.Origin().Host();
    m_port = m_isProxy ? proxy.port : m_target.Origin().Port();
    if (!m_isProxy)
        return;
    // A proxy's address may be a URL, or bring a port of its own.
    if (m_name.find(':') != m_name.npos && !vek::network::ParseIpAddress(m_name)) {
        const vek::string_t url = m_name.find("://") == m_name.npos ? "http://" + m_name : m_name;
        const vek::network::UrlComponents parts = vek::network::ParseUrl(url);
        m_name = parts.host;
        if (const auto port = vek::text::ParseUInt16(parts.port))
            m_port = port.value;
    }
    if (m_port == 0)
        m_port = kDefaultProxyPort;
}

template <class Resolver>
PendingOperation* NameResolution::StartAsync(Resolver& resolver, const vek::CancellationToken& token) {
    m_lookup = vek::MakeObject<AsyncLookup>(m_log.tracer);
    tasks::ThenSurely(
        resolver.ResolveAsync({m_name, token, m_timeoutMs}),
        [lookup = m_lookup](const pplx::task<AddressList>& task) { lookup->OnTaskEnded(task); },
        pplx::get_ambient_scheduler());
    return m_lookup.get();
}

PendingOperation* NameResolution::StartSystemLookup() {
    m_lookup = vek::MakeObject<AsyncLookup>(m_log.tracer);
    platform::LookUpSystemAddresses(
        m_name, [lookup = m_lookup](const platform::SystemAnswer& answer) { lookup->OnSystemAnswer(answer); });
    return m_lookup.get();
}

NameResolution::AddressTexts NameResolution::ResolveWithDnsClient() const {
    AddressTexts addresses;
    if (const vek::result_t result = ResolveDomainName(addresses); result != vek::kOk) {
        VEK_TRACE_WARNING(m_log.tracer) << kTag << "Host " << m_name
                                        << " is not resolved (default resolver will be used): " << ResultText(result);
        return {};
    }
    VEK_TRACE_DEBUG(m_log.tracer) << kTag << "Host " << m_name << " is resolved: [ "
                                  << vek::trace::Joined{addresses, ", "} << " ]";
    return addresses;
}

vek::result_t NameResolution::ResolveDomainName(AddressTexts& texts) const {
    const CustomDnsServices& dns = m_settings.dns;
    if (dns.customResolver) {
        VEK_TRACE_DEBUG(m_log.tracer) << kTag << "Using m_customDnsResolver " << dns.customResolver.get();
        AddressList addresses;
        const vek::result_t result = dns.customResolver->ResolveDomainName(m_name, m_timeoutMs, addresses);
        VEK_TRACE_DEBUG(m_log.tracer) << kTag << "ResolveDomainName returned " << ResultText(result) << ": "
                                      << addresses.size();
        if (result != vek::kFalse || !dns.dnsClient) {
            texts = ToTexts(addresses);
            return result;
        }
        VEK_TRACE_DEBUG(m_log.tracer) << kTag << "ResolveDomainName returned sFalse. Using dnsResolver";
    }
    return dns.dnsClient->Resolve(m_name, texts, m_timeoutMs);
}

void NameResolution::PinResolvedAddresses(CurlHandles& curl, const AddressTexts& addresses) {
    if (addresses.empty())
        return FallBack();
    vek::string_t entry = vek::trace::ToText(m_name, ':', m_port, ':');
    for (const vek::string_t& address : addresses)
        entry += address.find(':') == address.npos ? address + ',' : '[' + address + "],";
    TRACE_REQUEST(INFO, m_log) << " CURLOPT_RESOLVE " << entry;
    curl.PinAddresses(entry.c_str());
}

bool NameResolution::IsFallbackForbidden() const noexcept {
    return (!m_isProxy || m_settings.useDnsClientForProxy) &&
           (m_settings.disableFallbackToSystemDnsResolver ||
            features::IsFeatureEnabled(m_client.host.Locator(), m_log.tracer,
                                       features::kDisableFallbackToSystemResolver));
}

void NameResolution::FallBack() {
    const vek::result_t failure = m_isProxy ? kCouldntResolveProxy : kCouldntResolveHost;
    VEK_REQUIRE(!m_fallbackWasUsed, failure, "fallbackToSystemResolverWasUsed");
    VEK_REQUIRE(!IsFallbackForbidden(), failure, "m_disableFallbackToSystemDnsResolver is set");
    TRACE_REQUEST(INFO, m_log) << ": using system resolver";
    m_fallbackWasUsed = m_leftToCurl = true;
}

void NameResolution::OnTransferEnded(vek::result_t result) noexcept {
    if (!m_leftToCurl || (result != vek::kOperationTimeout && result != vek::kOperationCancelled))
        return;
    if (result == vek::kOperationTimeout) {
        TRACE_REQUEST(DEBUG, m_log)
            << " failed with timeout. Update last curl resolve time to avoid bug in curl with detached resolve thread";
    }
    m_client.curl.GlobalInit().Touch();
}

void NameResolution::OnRequestFinished(vek::result_t result) {
    if (!m_fallbackWasUsed)
        return;
    const vek::string_view_t host = m_target.Origin().Host();
    if (vek::Succeeded(result)) {
        TRACE_REQUEST(INFO, m_log) << " fallback to system resolver was used successfully for "
                                   << MaskUrl(m_target.Url());
        m_client.systemResolverHosts.Insert(host);
    } else {
        TRACE_REQUEST(INFO, m_log) << " resolve failed. clearing fallback cache for " << MaskUrl(m_target.Url());
        m_client.systemResolverHosts.Erase(host);
    }
}

}  // namespace wirehub::http_client
