#include "http/service/engine/host_callbacks.h"

#include "crypto/trace.h"
#include "http/common/client_records.h"
#include "http/service/async_custom_dns_resolver_wrapper.h"
#include "vek/error/guard.h"
#include "vek/text/utf.h"
#include "vek/trace/trace.h"

namespace wirehub::http_client {
namespace {

class ConnectionObserverProxy {
public:
    ConnectionObserverProxy(vek::ITracer* tracer, IHttpConnectionObserver* observer)
        : m_tracer(tracer),
          m_observer(observer),
          m_extended(vek::TryQueryInterface<IHttpConnectionObserver2>(observer)) {}

    void HandleConnectionEvent(ConnectionState state, const ConnectionInfo2& connection) const noexcept {
        try {
            VEK_TRACE_DEBUG(m_tracer) << "Connection observer " << this << " -> HandleConnectionEvent {";
            const auto tell = [&](auto& observer) {
                observer.HandleConnectionEvent(state, connection);
                return vek::kOk;
            };
            if (m_extended.Forward(tell) == vek::kNotFound && state != ConnectionState::kConnected)
                m_observer.Forward(tell);
            VEK_TRACE_DEBUG(m_tracer) << "Connection observer " << this << " -> HandleConnectionEvent }";
        } catch (...) {
            const vek::result_t result = vek::ManageException(m_tracer);
            VEK_TRACE_ERROR(m_tracer) << "Observer throwed exception " << MakeHttpResultFormatter(result);
        }
    }

    void Detach() noexcept {
        m_observer.Detach();
        m_extended.Detach();
    }

private:
    const vek::objptr_t<vek::ITracer> m_tracer;
    CallbackProxy<IHttpConnectionObserver> m_observer;
    CallbackProxy<IHttpConnectionObserver2> m_extended;
};

class DnsResolverProxy final : public vek::Implements<ICustomDnsResolver>, public CallbackProxy<ICustomDnsResolver> {
public:
    using CallbackProxy::CallbackProxy;

    vek::result_t ResolveDomainName(vek::string_view_t host, std::uint32_t timeoutMs, AddressList& addresses) override {
        return Forward([&](auto& resolver) { return resolver.ResolveDomainName(host, timeoutMs, addresses); });
    }
};

using CertificateHandlerProxy = CallbackProxy<ICertificateHandler>;

bool AskHandler(vek::ITracer* tracer, const CertificateHandlerProxy& proxy,
                const tls::CertificatesHandlerRequest& request) {
    const vek::result_t result = proxy.Forward([&](ICertificateHandler& handler) {
        return handler.ValidateCertificateChain({request.url, request.method}, request.chain);
    });
    VEK_TRACE_ERROR(tracer) << "certificate handler returned " << MakeHttpResultFormatter(result);
    return result == vek::kOk;
}

bool AskHandler(vek::ITracer* tracer, const CallbackProxy<IHttpsCertificateHandler>& proxy,
                const tls::CertificatesHandlerRequest& request, IHttpClient* client) {
    const HttpRequestDescription description{vek::text::Utf8ToUtf16(request.url), request.method};
    std::vector<ChainCertificate> chain;
    for (const CertificateChainEntry& entry : request.chain)
        chain.push_back({vek::ToBytes(entry.der), ToCertificateErrorKinds(entry.status)});

    bool accepted = false;
    const vek::result_t result = proxy.Forward([&](IHttpsCertificateHandler& handler) {
        return handler.OnHttpsValidateCertificates(client, description, chain, accepted);
    });
    VEK_TRACE_INFO(tracer) << "certificate handler returned " << accepted << "; result "
                           << vek::trace::ResultCodeText{result};
    return accepted;
}

/// A handler that throws has refused the chain.
template <class Proxy, class... Client>
tls::CertificatesHandler MakeGuardedHandler(const vek::objptr_t<vek::ITracer>& tracer, std::shared_ptr<Proxy> proxy,
                                            Client*... client) {
    return [=](const tls::CertificatesHandlerRequest& request) {
        try {
            return AskHandler(tracer.get(), *proxy, request, client...);
        } catch (...) {
            const vek::result_t result = vek::ManageException(tracer);
            VEK_TRACE_ERROR(tracer) << "certificate handler throwed exception " << MakeHttpResultFormatter(result);
            return false;
        }
    };
}

}  // namespace

void HostCallbacks::Install(vek::IServiceLocator* locator, tasks::Scheduler& scheduler, const HttpClientConfig& config,
                            http::engine::HttpTransportConfig& transport) {
    const auto keep = [this](auto proxy) {
        m_detachers.push_back([proxy] { proxy->Detach(); });
        return proxy;
    };
    if (config.connectionObserver) {
        const auto proxy = keep(std::make_shared<ConnectionObserverProxy>(m_tracer.get(), config.connectionObserver));
        transport.connectionObserver = std::bind_front(&ConnectionObserverProxy::HandleConnectionEvent, proxy);
    }
    if (config.dnsResolver) {
        const auto proxy = keep(vek::MakeObject<DnsResolverProxy>(config.dnsResolver));
        transport.customDnsResolver = vek::MakeObject<AsyncCustomDnsResolverWrapper>(locator, proxy.get(), &scheduler);
    }
    if (config.certificateHandler) {
        const auto proxy = keep(std::make_shared<CertificateHandlerProxy>(config.certificateHandler));
        transport.certificatesHandler = MakeGuardedHandler(m_tracer, proxy);
    }
}

void HostCallbacks::Detach() noexcept {
    for (const std::function<void()>& detach : std::exchange(m_detachers, {}))
        detach();
}

tls::CertificatesHandler MakeCertificatesHandler(vek::ITracer* tracer, IHttpClient* client,
                                                 std::shared_ptr<CallbackProxy<IHttpsCertificateHandler>> proxy) {
    return MakeGuardedHandler(tracer, std::move(proxy), client);
}

}  // namespace wirehub::http_client
