#include "http/service/http_factory_selector.h"

#include "features/http_features.h"
#include "http/service/class_table.h"
#include "vek/error/guard.h"
#include "vek/trace/trace.h"

namespace wirehub::http_client {
namespace {

constexpr const char* kContext = "httpcli";
constexpr const char* kTag = "httpcli\tHttpFactorySelector ";

void PassSettings(IHttpClientFactory3* factory, const HttpClientFactorySettings& settings) {
    VEK_CHECK_RESULT(vek::query_interface_cast<IHttpClientFactoryConstruct>(factory)->Construct(settings));
}

}  // namespace

HttpFactorySelector::HttpFactorySelector(vek::IServiceLocator* locator) : m_host(locator) {
    Ensure(m_flags.usePpl);
    if (m_flags.usePpl)
        VEK_TRACE_INFO(m_tracer) << kTag << "use ppl http2 impl " << m_flags.usePplHttp2;
}

HttpFactorySelector::~HttpFactorySelector() {
    VEK_TRACE_INFO(m_tracer) << "httpcli\t~HttpFactorySelector " << this;
}

HttpFactorySelector::Flags HttpFactorySelector::DrawFlags() const {
    using namespace features;
    vek::IServiceLocator* const locator = m_host.Locator();
    const Flags flags{
        .usePpl = DrawWithProbability(GetUsePplInProductionProbability(locator, m_tracer)),
        .usePplHttp2 = IsHttp2ForPplInProductionEnabled(locator, m_tracer),
        .usePplForStatistic = DrawWithProbability(GetUsePplForStatisticInProductionProbability(locator, m_tracer)),
        .usePplHttp2ForStatistic = IsHttp2ForPplForStatisticInProductionEnabled(locator, m_tracer),
    };
    VEK_TRACE_INFO(m_tracer) << kTag << "selector usePPl " << flags.usePpl;
    if (IsPplSupportedByProductFilter(locator, m_tracer) || flags == Flags())
        return flags;
    VEK_TRACE_ERROR(m_tracer) << kPplIsSupportedByProductFilter << " is not set. Product is not supported by filter";
    return {};
}

vek::result_t HttpFactorySelector::CreateHttpClient(const HttpClientConfigBase& config, IHttpClientAsync** client) {
    return vek::Guard(m_tracer, kContext, [&] {
        return vek::query_interface_cast<IHttpClientFactory>(Choose(config))->CreateHttpClient(config, client);
    });
}

vek::result_t HttpFactorySelector::CreateHttpClient2(const HttpClientConfig2& config, IHttpClientAsync** client) {
    return vek::Guard(m_tracer, kContext, [&] {
        return vek::query_interface_cast<IHttpClientFactory2>(Choose(config))->CreateHttpClient2(config, client);
    });
}

vek::result_t HttpFactorySelector::CreateHttpClient(const HttpClientConfig& config,
                                                    IHttpClientAsyncWithEndpoint** client) {
    VEK_TRACE_INFO(m_tracer) << kTag << this << " CreateHttpClient config3";
    const bool sendsStatistics = config.flags & http_client_flags::kDisableHttpErrorInfo;
    return vek::Guard(m_tracer, kContext, [&] {
        return (sendsStatistics ? ChooseForStatistic(config) : Choose(config))->CreateHttpClient(config, client);
    });
}

vek::result_t HttpFactorySelector::CreateHttpClient(const HttpClientConfig& config, IHttpClientAsync2** client) {
    vek::objptr_t<IHttpClientAsyncWithEndpoint> made;
    if (const vek::result_t result = CreateHttpClient(config, made.put()); vek::Failed(result))
        return result;
    return vek::Guard(m_tracer, kContext,
                      [&] { *client = vek::query_interface_cast<IHttpClientAsync2>(made.get()).detach(); });
}

vek::result_t HttpFactorySelector::GetVersionString(SubComponent component, vek::string_view_t& version) {
    const auto source = vek::TryQueryInterface<ISubComponentVersion>((m_flags.usePpl ? m_new : m_old).factory.get());
    return source ? source->GetVersionString(component, version) : vek::kNotImplemented;
}

vek::result_t HttpFactorySelector::Construct(const HttpClientFactorySettings& settings) {
    return vek::Guard(m_tracer, kContext, [&] {
        const std::lock_guard lock(m_mutex);
        m_settings = settings;
        for (const Implementation* implementation : {&m_new, &m_old}) {
            if (implementation->createdHere)
                PassSettings(implementation->factory.get(), settings);
        }
    });
}

IHttpClientFactory3* HttpFactorySelector::Choose(const HttpClientConfigBase& config) {
    return Ensure(m_flags.usePpl && (m_flags.usePplHttp2 || config.httpProtocolVertion != HttpProtocolVersion::kHttp2));
}

IHttpClientFactory3* HttpFactorySelector::ChooseForStatistic(const HttpClientConfigBase& config) {
    VEK_TRACE_INFO(m_tracer) << kTag << "selector m_usePplForStatistic " << m_flags.usePplForStatistic
                             << "; m_usePplHttp2ForStatistic " << m_flags.usePplHttp2ForStatistic;
    return Ensure(config.httpProtocolVertion == HttpProtocolVersion::kHttp2 ? m_flags.usePplHttp2ForStatistic
                                                                            : m_flags.usePplForStatistic);
}

IHttpClientFactory3* HttpFactorySelector::Ensure(bool usePpl) {
    const std::lock_guard lock(m_mutex);
    Implementation& wanted = usePpl ? m_new : m_old;
    if (!wanted.factory) {
        VEK_TRACE_INFO(m_tracer) << kTag << "creating " << wanted.nickname << " impl";
        vek::GetInterface(m_host.Locator(), wanted.factory, wanted.classId);
    }
    if (!wanted.factory) {
        VEK_TRACE_WARNING(m_tracer) << "httplic\tcant get iface with clsid " << wanted.className
                                    << " from sl. creating instance.";
        auto made = CreateInstance<IHttpClientFactory3>(m_host.Locator(), wanted.classId);
        if (m_settings)
            PassSettings(made.get(), *m_settings);
        wanted.factory = std::move(made);
        wanted.createdHere = true;
    }
    return wanted.factory.get();
}

}  // namespace wirehub::http_client
