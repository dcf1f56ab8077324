#include "http/service/http_quality_stat_sender.h"

#include "http/common/record_descriptions.h"
#include "tasks/host_thread_pool.h"
#include "vek/error/check.h"
#include "vek/error/guard.h"
#include "vek/text/utf.h"

namespace wirehub::http_client {
namespace {

vek::DescribedRecord Describe(const HttpErrorInfo& info) noexcept {
    return {&info, &vek::kDescriptorOf<HttpErrorInfo>};
}

class HttpQualitySendTask final : public vek::Implements<vek::IThreadPoolTask> {
public:
    HttpQualitySendTask(const vek::ServiceLocatorHolder& services, const HttpErrorInfo& info)
        : m_services(services), m_info(info) {
        VEK_TRACE_INFO(m_services.Tracer()) << "httpcli\tHttpQualitySendTask " << this;
    }

    bool Run() override {
        VEK_TRACE_INFO(m_services.Tracer()) << "httpcli\tHttpQualitySendTask " << this << " Run";
        return vek::Succeeded(vek::Guard(m_services.Tracer(), [this] { Send(); }));
    }

private:
    void Send() const {
        vek::ITracer* const tracer = m_services.Tracer();
        VEK_TRACE_INFO(tracer) << "httpcli\t HttpQualitySendTask " << this << " Start sending";
        const vek::string_t name = vek::trace::ToText(vek::trace::Hex(vek::Description<HttpErrorInfo>::kId));
        vek::objptr_t<vek::IStatisticsService> statistics;
        VEK_CHECK_RESULT(vek::GetInterface(m_services.Locator(), statistics));
        vek::objptr_t<vek::IStatisticsSink> sink;
        const bool wanted = statistics->NeedToSend(vek::text::ToWide(name), sink.put()) == vek::kOk && sink;
        VEK_TRACE_INFO(tracer) << "httpcli\tNeedToSend: " << (wanted ? "true" : "false");
        if (wanted)
            VEK_CHECK_RESULT(sink->Send(Describe(m_info)));
        VEK_TRACE_INFO(tracer) << "httpcli\tHttpQualitySendTask " << this << " Finish sending";
    }

    const vek::ServiceLocatorHolder m_services;
    const HttpErrorInfo m_info;
};

}  // namespace

HttpQualityStatSender::HttpQualityStatSender(vek::IServiceLocator* locator) : m_services(locator) {
    VEK_TRACE_NOTICE(m_services.Tracer()) << "httpcli\tHttpQualityStatSender " << this;
    m_telemetry = vek::TryGetInterface<vek::ITelemetryClient>(locator);
    if (m_telemetry)
        return;
    VEK_TRACE_NOTICE(m_services.Tracer()) << "httpcli\tITelemetryClient is not available, use threadpool task";
    m_pool = tasks::CreateThreadPoolFromLocator(locator, nullptr, 1);
}

HttpQualityStatSender::~HttpQualityStatSender() {
    VEK_TRACE_NOTICE(m_services.Tracer()) << "httpcli\t~HttpQualityStatSender " << this << '{';
    if (m_pool)
        m_pool->Shutdown();
    m_telemetry.reset();
    VEK_TRACE_NOTICE(m_services.Tracer()) << "httpcli\t~HttpQualityStatSender }";
}

vek::result_t HttpQualityStatSender::SendHttpErrorInfoStat(const HttpErrorInfo& info) {
    return vek::Guard(m_services.Tracer(), [&] {
        VEK_TRACE_NOTICE(m_services.Tracer())
            << "httpcli\tSendHttpErrorInfoStat using " << (m_telemetry ? "ITelemetryClient" : "thread pool task");
        if (!m_telemetry)
            return m_pool->AddTask(vek::MakeObject<HttpQualitySendTask>(m_services, info).get(), nullptr);
        m_telemetry->Send(Describe(info));
        return vek::kOk;
    });
}

}  // namespace wirehub::http_client
