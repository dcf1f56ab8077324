/*
 * Decides once, at construction, which of two checkers does the work, and creates it. The host's
 * HTTP client factory is asked for its curl version first, and the feature flag counts only when
 * the factory cannot be asked. Whatever speaks for the engine must also pass the product filter.
 */
#include "revocation_check/facade_selector.h"

#include <wirehub/http_client_factory.h>

#include "features/http_features.h"
#include "revocation_check/curl/cert_revoke_facade.h"
#include "revocation_check/engine/async_cert_revoke_facade.h"
#include "vek/object/factory.h"
#include "vek/trace/trace.h"

namespace wirehub::revocation {
namespace {

using Checker = vek::objptr_t<certificate_revocation_checker::ICertificatesRevocationChecker>;

constexpr const char* kTag = "certrevoke selector";

/// A factory that cannot name a version of libcurl has none.
bool HasNoCurl(vek::ITracer* tracer, ISubComponentVersion& factory) {
    vek::string_view_t version;
    // A failed query is treated like an empty version: both speak for the engine.
    if (const vek::result_t result = factory.GetVersionString(SubComponent::kCurl, version); vek::Failed(result)) {
        VEK_TRACE_WARNING(tracer) << kTag << "GetVersionString failed " << vek::trace::ResultCodeText{result};
        return true;
    }
    if (version.empty())
        VEK_TRACE_INFO(tracer) << kTag << " version string is empty for curl";
    return version.empty();
}

// Throws when the host has no HTTP client factory at all, which makes the construction of the
// selector fail.
bool PrefersEngine(vek::IServiceLocator* locator, vek::ITracer* tracer) {
    vek::objptr_t<http_client::IHttpClientFactory> factory;
    VEK_CHECK_RESULT(vek::GetInterface(locator, factory));
    if (const auto versions = vek::TryQueryInterface<ISubComponentVersion>(factory.get()))
        return HasNoCurl(tracer, *versions);

    // No dice are thrown here: 0.1 selects the engine just as 1 does, and only 0 selects curl. A
    // value strictly between the two is traced as an error instead of a warning.
    const float probability = features::GetUsePplInProductionProbability(locator, tracer);
    if (probability > 0 && probability < 1) {
        VEK_TRACE_ERROR(tracer)
            << kTag
            << "Cant query ISubComponentVersion from wirehub::http_client::IHttpClientFactory factory. Ppl proba "
            << probability;
    } else {
        VEK_TRACE_WARNING(tracer) << kTag << "Cant query ISubComponentVersion from http factory. But UsePPlProba is "
                                  << probability;
    }
    return probability > 0;
}

// Throws if the facade cannot be created, so the result is never the product of a failed call.
template <class Facade>
Checker Create(vek::IServiceLocator* locator) {
    vek::objptr_t<Facade> facade;
    VEK_CHECK_RESULT(vek::Object<Facade>::Create(locator, facade));
    return facade;
}

// The filter is consulted only if the engine is preferred; its refusal is traced as an error and
// leads to the curl facade.
Checker CreateChosenFacade(vek::IServiceLocator* locator, vek::ITracer* tracer) {
    if (PrefersEngine(locator, tracer)) {
        if (features::IsPplSupportedByProductFilter(locator, tracer)) {
            VEK_TRACE_INFO(tracer) << kTag << " Use ppl implementation";
            return Create<AsyncCertRevokeFacade>(locator);
        }
        VEK_TRACE_ERROR(tracer)
            << kTag << " HttpClient.PplIsSupportedByProductFilter is not set. Product is not supported by filter";
    }
    VEK_TRACE_INFO(tracer) << kTag << " Use curl implementation";
    return Create<CertRevokeFacade>(locator);
}

}  // namespace

// m_host has to be initialised first, as its tracer is used for the choice. Both checker pointers
// refer to the same object.
CertRevokeFacadeSelector::CertRevokeFacadeSelector(vek::IServiceLocator* locator)
    : m_host(locator),
      m_checker(CreateChosenFacade(locator, m_host.Tracer())),
      m_checker2(vek::query_interface_cast<ICertificatesRevocationChecker2>(m_checker.get())) {}

}  // namespace wirehub::revocation
