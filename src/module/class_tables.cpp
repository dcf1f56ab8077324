#include "module/class_tables.h"

#include <wirehub/network_category.h>
#include <wirehub/network_info.h>
#include <wirehub/wlan_info.h>

#include <initializer_list>

#include "dns/classes.h"
#include "http/engine/auth/http_auth_sspi.h"
#include "http/service/class_table.h"
#include "netinfo/classes.h"
#include "proxy/factories.h"
#include "revocation_check/classes.h"
#include "secure/secure_logic_factory.h"
#include "tls/ssl_session_cache.h"
#include "url/classes.h"

namespace wirehub {
namespace {

// Asked in this order; the first answer other than kNotImplemented is the result.
constexpr std::initializer_list<FactoryDispatcher> kFactoryDispatchers = {
    url_normalizer::GetObjectFactory, dns::GetObjectFactory,    http_client::GetObjectFactory,
    revocation::GetObjectFactory,     secure::GetObjectFactory, proxy_settings_provider::GetObjectFactory,
    netinfo::GetObjectFactory,        tls::GetObjectFactory,
};

constexpr std::initializer_list<CreatableClass> kCreatableClasses = {
    {kWiFiBeaconParserClassId, netinfo::CreateWiFiBeaconParser},
    {kHttpAuthSspiClassId, http::engine::HttpAuthSspi::CreateObject},
    {kNetworkInfoProviderClassId, netinfo::CreateNetworkInfoProvider},
    {kNetworkConfigurationChangedEventsClassId, netinfo::CreateNetworkConfigurationChangedEvents},
    {kNetworkCategoryEventsDispatcherClassId, netinfo::CreateNetworkCategoryEventsDispatcher},
    {kWlanEventsDispatcherClassId, netinfo::CreateWlanEventsDispatcher},
    {kWlanInfoProviderProxyClassId, netinfo::CreateWlanInfoProviderProxy},
};

}  // namespace

std::span<const FactoryDispatcher> FactoryDispatchers() noexcept {
    return kFactoryDispatchers;
}

std::span<const CreatableClass> CreatableClasses() noexcept {
    return kCreatableClasses;
}

}  // namespace wirehub
