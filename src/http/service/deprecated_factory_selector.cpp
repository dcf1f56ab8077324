#include "http/service/deprecated_factory_selector.h"

#include "features/http_features.h"
#include "http/service/class_table.h"
#include "vek/trace/trace.h"

namespace wirehub::http_client {

HttpFactorySelectorForDeprecatedFactory::HttpFactorySelectorForDeprecatedFactory(vek::IServiceLocator* locator)
    : m_host(locator),
      m_usePpl(features::DrawWithProbability(
          features::GetDeprecatedFactoriesUsePplInProductionProbability(locator, m_tracer))) {
    VEK_TRACE_INFO(m_tracer) << "httpcli\tHttpFactorySelectorForDeprecatedFactory selector " << this << " usePPl "
                             << m_usePpl;
    const vek::clsid_t classId = m_usePpl ? kHttpClientFactoryPplClassId : kAdvancedHttpClientFactoryClassId;
    vek::GetInterface(locator, m_factory, classId);
    if (!m_factory) {
        VEK_TRACE_WARNING(m_tracer) << "httpcli\tcant get deprecated http iface with clsid "
                                    << (m_usePpl ? "CLSID_HttpClientFactoryPplImpl"
                                                 : "CLSID_AdvancedHttpClientFactoryOld")
                                    << " from sl. creating instances";
        m_fromHost = false;
        m_factory = CreateInstance<IHttpClientFactoryOld>(locator, classId);
    }
    m_advanced = vek::query_interface_cast<IAdvancedHttpClientFactoryOld>(m_factory.get());
    m_advanced2 = vek::query_interface_cast<IAdvancedHttpClientFactoryOld2>(m_factory.get());
}

HttpFactorySelectorForDeprecatedFactory::~HttpFactorySelectorForDeprecatedFactory() {
    VEK_TRACE_INFO(m_tracer) << "httpcli\t~HttpFactorySelectorForDeprecatedFactory " << this;
}

vek::result_t HttpFactorySelectorForDeprecatedFactory::Construct(const HttpClientFactorySettings& settings) {
    if (m_fromHost)
        return vek::kOk;
    if (const auto construct = vek::TryQueryInterface<IHttpClientFactoryConstruct>(m_factory.get()))
        return construct->Construct(settings);
    VEK_TRACE_ERROR(m_tracer) << "httpcli\tCant query wirehub::IHttpClientFactoryConstruct"
                              << vek::trace::ResultCodeText{vek::kInterfaceNotSupported};
    return vek::kInterfaceNotSupported;
}

vek::result_t HttpFactorySelectorForDeprecatedFactory::Shutdown() {
    if (m_usePpl) {
        VEK_TRACE_WARNING(m_tracer) << "httpcli\tvek::IShutdown is deprecated and not supported in new impl";
        return vek::kOk;
    }
    if (const auto shutdown = vek::TryQueryInterface<vek::IShutdown>(m_factory.get()))
        return shutdown->Shutdown();
    VEK_TRACE_WARNING(m_tracer) << "httpcli\tCant query vek::IShutdown"
                                << vek::trace::ResultCodeText{vek::kInterfaceNotSupported};
    return vek::kInterfaceNotSupported;
}

}  // namespace wirehub::http_client
