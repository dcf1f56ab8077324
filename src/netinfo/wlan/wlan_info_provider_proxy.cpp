/*
 * Relays Wi-Fi queries to a worker object obtained from the host's locator, and fetches another
 * one when a remote worker fails with a remoting error. The constructor chooses the host by
 * Windows version and fetches the first worker. Each public operation hands a member pointer to
 * Forward, which gets the matching interface from Current, makes the call and lets ShouldRecover
 * decide on a repeat. The mutex covers only the copying and swapping of pointers, so calls may
 * overlap.
 */
#include "netinfo/wlan/wlan_info_provider_proxy.h"

#include <thread>

#include "features/http_features.h"
#include "vek/error/guard.h"
#include "vek/system/version.h"
#include "vek/trace/trace.h"

namespace wirehub::netinfo {
namespace {

// The major version is in the top byte, the minor in the next and the build in the low half, so
// versions compare as plain numbers. 10.0.19045 is 0x0a004a65, which is less, and selects the main
// host.
constexpr std::uint32_t kFirstVersionWithRemoteHost = 0x0a0055f0;  // 10.0.22000
constexpr std::uint32_t kRemotingFacility = 2;
// With the default pause of 50 ms, a call that keeps failing spends 100 * 50 ms = 5 s in pauses
// alone.
constexpr int kMostAttempts = 100;

}  // namespace

WlanInfoProviderProxy::WlanInfoProviderProxy(vek::IServiceLocator* locator, std::chrono::milliseconds retryPause)
    : m_tracer(vek::objclient::GetInterface<vek::ITracer>(locator)),
      m_locator(locator),
      m_usesMainHost(vek::system::GetWindowsVersion() < kFirstVersionWithRemoteHost),
      m_retryPause(retryPause) {
    VEK_TRACE_DEBUG(m_tracer) << "WlanInfoProviderProxy " << this;
    VEK_TRACE_INFO(m_tracer) << "WlanInfoProviderProxy: using " << (m_usesMainHost ? "main" : "remote") << " host";
    // Needs m_locator and m_usesMainHost, so it can't run before the initialisers.
    FetchWorker();
}

WlanInfoProviderProxy::~WlanInfoProviderProxy() {
    VEK_TRACE_DEBUG(m_tracer) << "~WlanInfoProviderProxy " << this;
}

// The arguments stay lvalues so that each attempt can pass them again, and a list goes into the
// next attempt as the failed one left it. An exception that got past vek::Guard would end the
// process, as this is noexcept.
template <class I, class... Parameters, class... Args>
vek::result_t WlanInfoProviderProxy::Forward(vek::result_t (I::*operation)(Parameters...), Args&... args) noexcept {
    return vek::Guard(m_tracer, "wlan proxy", [&] {
        vek::result_t result = vek::kOk;
        for (int attempt = 0; attempt != kMostAttempts; ++attempt) {
            // The temporary pointer lives until the call returns, which keeps this worker alive
            // even if another thread swaps m_worker meanwhile.
            result = (Current<I>().get()->*operation)(args...);
            if (!ShouldRecover(result))
                break;
            VEK_TRACE_ERROR(m_tracer) << "WlanInfoProvider got remoting error " << vek::trace::ResultCodeText{result}
                                      << " trying to recreate work service";
            // Fetching before the pause lets calls from other threads use the new worker at once.
            FetchWorker();
            std::this_thread::sleep_for(m_retryPause);
        }
        return result;
    });
}

template <class I>
vek::objptr_t<I> WlanInfoProviderProxy::Current() {
    const std::scoped_lock lock(m_mutex);
    return std::get<vek::objptr_t<I>>(m_worker);
}

vek::result_t WlanInfoProviderProxy::GetAvailableNetworks(WlanConnectionStatus statusMask,
                                                          vek::vector_t<WlanNetworkInfo>& networks) {
    return Forward(&IWlanInfoProvider::GetAvailableNetworks, statusMask, networks);
}

vek::result_t WlanInfoProviderProxy::GetAvailableAccessPoints(vek::vector_t<WlanNetworkInfo>& accessPoints) {
    return Forward(&IWlanAccessPointsProvider::GetAvailableAccessPoints, accessPoints);
}

vek::result_t WlanInfoProviderProxy::GetAdapters(vek::vector_t<WlanAdapterInfo>& adapters) {
    return Forward(&IWlanAdaptersInfo::GetAdapters, adapters);
}

vek::result_t WlanInfoProviderProxy::GetAccessPointsAvailableForAdapter(
    const vek::Guid& adapterId, vek::vector_t<WlanAccessPointInfo>& accessPoints) {
    return Forward(&IWlanAdaptersInfo::GetAccessPointsAvailableForAdapter, adapterId, accessPoints);
}

vek::result_t WlanInfoProviderProxy::GetAccessPointsWithElements(
    const vek::Guid& adapterId, vek::vector_t<WlanAccessPointWithElements>& accessPoints) {
    return Forward(&IWlanAdaptersInfo::GetAccessPointsWithElements, adapterId, accessPoints);
}

vek::result_t WlanInfoProviderProxy::Reserved() {
    return Forward(&IWlanInfoProviderEx::Reserved);
}

// The feature flag is looked up last, only for a remoting failure of a remote worker. Only the
// exact text "True" turns recovery off.
bool WlanInfoProviderProxy::ShouldRecover(vek::result_t result) const {
    return vek::Failed(result) && vek::FacilityOf(result) == kRemotingFacility && !m_usesMainHost &&
           features::GetFeatureValue(m_locator.get(), m_tracer.get(), kWlanRecoveryDisabledFlag, "wlan\t") != "True";
}

void WlanInfoProviderProxy::FetchWorker() {
    const auto found = vek::objclient::GetInterface<IWlanInfoProviderEx>(
        m_locator.get(), m_usesMainHost ? kWlanInfoProviderClassId : kRemoteWlanInfoProviderClassId);
    // All four pointers come from one object and are replaced together, so the interfaces never
    // belong to different workers.
    Worker worker{found, vek::query_interface_cast<IWlanInfoProvider>(found.get()),
                  vek::query_interface_cast<IWlanAccessPointsProvider>(found.get()),
                  vek::query_interface_cast<IWlanAdaptersInfo>(found.get())};
    // Destroyed before `worker`, which holds the old pointers after the swap, so these are
    // released with the mutex already unlocked.
    const std::scoped_lock lock(m_mutex);
    m_worker.swap(worker);
}

}  // namespace wirehub::netinfo
