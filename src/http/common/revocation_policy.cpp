#include "http/common/revocation_policy.h"

#include <wirehub/http_result.h>

#include "features/http_features.h"
#include "tls/revocation_rules.h"
#include "vek/trace/trace.h"

namespace wirehub::http {

CheckPolicy GetFinalRevocationCheckPolicy(vek::IServiceLocator* locator, vek::ITracer* tracer,
                                          http_client::kostyl::ICertificateVerificationPolicy* hostPolicy) {
    using tls::TraceRevocationPolicy;
    const CheckPolicy feature = features::GetCertRevokeCheckPolicyFeature(locator, tracer);
    VEK_TRACE_INFO(tracer) << "httpcli\tGetCertRevokeCheckPolicyFeature returned " << TraceRevocationPolicy{feature};
    if (!hostPolicy)
        return feature;
    CheckPolicy allowed = kCheckAll;
    if (const vek::result_t result = hostPolicy->GetCertificateVerificationPolicy(allowed); vek::Failed(result)) {
        VEK_TRACE_ERROR(tracer) << "httpcli\tGetCertificateVerificationPolicy returned error "
                                << vek::trace::ResultCodeText{result, HttpResultCodeToText};
        return feature;
    }
    VEK_TRACE_INFO(tracer) << "httpcli\tGetCertificateVerificationPolicy returned " << TraceRevocationPolicy{allowed};
    VEK_TRACE_INFO(tracer) << "httpcli\tFinal policy " << TraceRevocationPolicy{feature & allowed};
    return feature & allowed;
}

}  // namespace wirehub::http
