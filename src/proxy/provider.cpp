#include "proxy/provider.h"

#include "proxy/proxy_records.h"
#include "proxy/trace_tags.h"
#include "vek/error/guard.h"
#include "vek/scope_exit.h"

namespace wirehub {

static vek::trace::Stream& operator<<(vek::trace::Stream& stream, const ProxyProviderSettings& settings) noexcept {
    constexpr const char* kModeNames[] = {"Disabled", "Manual", "Auto", "Auto2"};
    const auto mode = static_cast<std::uint32_t>(settings.mode);
    return stream << "mode: " << (mode < std::size(kModeNames) ? kModeNames[mode] : "Unknown") << " (" << mode
                  << "), proxy: '" << settings.proxy << " IE: " << settings.useIE
                  << ", local: " << settings.proxyForLocals << ", timeouts: " << settings.cacheTimeout << '/'
                  << settings.credentialsTimeout << '/' << settings.failedCacheTimeout;
}

namespace proxy {
namespace {

CredentialVault OpenVault(const vek::ServiceLocatorHolder& services) {
    vek::objptr_t<vek::IMemoryCryptor> cryptor;
    if (const vek::result_t result = vek::GetInterface(services.Locator(), cryptor); vek::Succeeded(result))
        VEK_TRACE_DEBUG(services.Tracer()) << kProviderTag << "Using IMemoryCryptor";
    else
        VEK_TRACE_ERROR(services.Tracer())
            << kProviderTag << "Cant get IMemoryCryptor " << vek::trace::ResultCodeText{result};
    return {services.Tracer(), std::move(cryptor)};
}

bool IsValid(const ProxyProviderSettings& settings) noexcept {
    if (settings.mode == ProxyMode::kDisabled)
        return true;
    return settings.proxy.type == proxy_type::HTTP &&
           (settings.mode != ProxyMode::kManual || !settings.proxy.address.empty());
}

}  // namespace

ProxySettingsProvider::ProxySettingsProvider(vek::IServiceLocator* locator)
    : m_services(locator),
      m_vault(OpenVault(m_services)),
      m_prompts(std::make_shared<AuthenticationRequestManager>(
          Tracer(), std::bind_front(&ProxySettingsProvider::AcceptPromptAnswer, this))) {
    m_connectionWatch.emplace(locator, Tracer(), *this);
}

ProxySettingsProvider::~ProxySettingsProvider() {
    VEK_TRACE_DEBUG(Tracer()) << kProviderTag << "~ProxySettingsProvider {";
    vek::Guard(Tracer(), kProviderTag, [this] { m_prompts->CancelAllAndWait(); });
    if (m_threadPoolFacade) {
        VEK_TRACE_DEBUG(Tracer()) << kProviderTag << "Release m_threadPoolFacade";
        m_threadPoolFacade.reset();
    }
    m_connectionWatch.reset();
    VEK_TRACE_DEBUG(Tracer()) << kProviderTag << "~ProxySettingsProvider }";
}

vek::result_t ProxySettingsProvider::SetSettings(const ProxyProviderSettings* settings) {
    if (!settings || !IsValid(*settings))
        return vek::kInvalidArgument;
    return vek::Guard(Tracer(), kProviderTag, [&] { return ApplySettings(*settings); });
}

vek::result_t ProxySettingsProvider::GetSettings(ProxyProviderSettings* settings) {
    if (!settings)
        return vek::kInvalidArgument;
    return vek::Guard(Tracer(), kProviderTag, [&] {
        const Lock lock(m_mutex);
        ProxyProviderSettings copy = m_settings;
        if (!copy.proxy.credentials.userName.empty() || !copy.proxy.credentials.password.empty()) {
            VEK_TRACE_NOTICE(Tracer()) << kProviderTag << "GetSettings: clear plain proxy auth";
            WipePlainCredentials(copy.proxy.credentials);
        }
        copy.detectorFlags = settings->detectorFlags;
        *settings = std::move(copy);
        VEK_TRACE_NOTICE(Tracer()) << kProviderTag << "->GetSettings: " << *settings << " useOnlyEncryptedCredentials "
                                   << settings->useOnlyEncryptedCredentials;
    });
}

vek::result_t ProxySettingsProvider::InvalidateCache() {
    VEK_TRACE_INFO(Tracer()) << kProviderTag << "-> InvalidateCache";
    vek::Guard(Tracer(), kProviderTag, [this] {
        Lock lock(m_mutex);
        ClearCache();
        SteerDetector(lock, true, [](IProxyDetectorSettingsInternal& detector) { detector.InvalidateCache(); });
    });
    VEK_TRACE_NOTICE(Tracer()) << kProviderTag << "Cache has been invalidated";
    return vek::kOk;
}

vek::result_t ProxySettingsProvider::SetExclusiveSettingsSource(IProxyDetector* source) {
    const Lock lock(m_mutex);
    return vek::Guard(Tracer(), kProviderTag, [&] { m_sources.SetExclusive(source); });
}

vek::result_t ProxySettingsProvider::AddProxySettingsSource(IProxyDetector* source) {
    const Lock lock(m_mutex);
    return vek::Guard(Tracer(), kProviderTag, [&] { m_sources.Add(source); });
}

vek::result_t ProxySettingsProvider::RemoveProxySettingsSource(IProxyDetector* source) {
    const Lock lock(m_mutex);
    return vek::Guard(Tracer(), kProviderTag, [&] { return m_sources.Remove(source); });
}

void ProxySettingsProvider::BracketIpv6Address(ProxySettings& proxy) {
    if (proxy.address.find(u':') != proxy.address.npos && proxy.address.find_first_of(u"[]") == proxy.address.npos)
        proxy.address = u'[' + proxy.address + u']';
}

bool ProxySettingsProvider::IsAutomatic() const noexcept {
    return m_settings.mode == ProxyMode::kAuto || m_settings.mode == ProxyMode::kAuto2;
}

vek::result_t ProxySettingsProvider::ApplySettings(ProxyProviderSettings settings) {
    Lock lock(m_mutex);
    if (settings.useOnlyEncryptedCredentials) {
        VEK_TRACE_INFO(Tracer()) << kProviderTag << "USE ONLY ENCRYPTED CREDENTIALS flag is set";
        if (!m_vault.HasCryptor())
            return vek::kInvalidArgument;
        m_vault.EncryptAndWipe(settings.proxy.credentials);
    } else if (m_vault.HasCryptor() && !m_settings.useOnlyEncryptedCredentials) {
        m_vault.SyncSecuredProxySettings(settings.proxy.credentials);
    }
    BracketIpv6Address(settings.proxy);

    const bool changed = ChangesAnswers(settings);
    if (changed) {
        VEK_TRACE_NOTICE(Tracer()) << kProviderTag << "Clear cache";
        ClearCache();
    }
    WipePlainCredentials(m_settings.proxy.credentials);
    m_settings = settings;
    m_cache.SetLifetimes({settings.cacheTimeout, settings.credentialsTimeout, settings.failedCacheTimeout});
    VEK_TRACE_NOTICE(Tracer()) << kProviderTag << "Settings: " << settings;

    SteerDetector(lock, changed, [&](IProxyDetectorSettingsInternal& detector) {
        detector.SetSettings(settings.useIE, settings.proxyForLocals, settings.detectorFlags);
    });
    return vek::kOk;
}

bool ProxySettingsProvider::ChangesAnswers(const ProxyProviderSettings& settings) const {
    const auto compared = [](const ProxyProviderSettings& of) {
        return std::tie(of.mode, of.proxy.type, of.proxy.address, of.proxy.port, of.useIE, of.proxyForLocals,
                        of.useOnlyEncryptedCredentials);
    };
    return compared(settings) != compared(m_settings) ||
           !m_vault.CredentialsEqual(settings.proxy.credentials, m_settings.proxy.credentials);
}

void ProxySettingsProvider::ClearCache() {
    m_cache.Clear();
    ++m_generation;
}

vek::result_t ProxySettingsProvider::TryGetDetector() {
    return m_detector ? vek::kOk : vek::GetInterface(m_services.Locator(), m_detector);
}

/// In the automatic modes, calls the detector outside the lock.
template <class Call>
void ProxySettingsProvider::SteerDetector(Lock& lock, bool clearedCache, Call call) {
    if (!IsAutomatic())
        return;
    if (vek::Failed(TryGetDetector())) {
        VEK_TRACE_ERROR(Tracer()) << kProviderTag << "TryGetDetector failed";
        return;
    }
    const auto detector = vek::TryQueryInterface<IProxyDetectorSettingsInternal>(m_detector.get());
    if (!detector) {
        VEK_TRACE_ERROR(Tracer()) << kProviderTag << "cant get IProxyDetectorSettingsInternal";
        return;
    }

    // The reset also cancels detections that began after the cache was cleared, and they then answer "direct".
    const std::uint32_t resets = clearedCache ? 1 : 0;
    m_resetsUnderWay += resets;
    lock.unlock();
    const vek::ScopeExit endReset([&] {
        lock.lock();
        m_resetsUnderWay -= resets;
        m_generation += resets;
    });
    call(*detector);
}

}  // namespace proxy
}  // namespace wirehub
