#pragma once

#include <wirehub/event_subscription.h>

namespace wirehub {

/// Offers INetworkConnectionEventsSubscription, INetworkInfoProvider, INetworkInfoProvider2 and
/// INetworkCategoryProvider. Needs INetworkCategoryEvents in the locator. Its last reference must not be released
/// from inside one of its events.
inline constexpr vek::clsid_t kNetworkInfoProviderClassId = 0x618fa0f7;

/// Offers INetworkConfigurationChangedEventsSubscription. Its last reference must not be released from inside an event.
inline constexpr vek::clsid_t kNetworkConfigurationChangedEventsClassId = 0x04e8f95b;

/// How far the machine's connectivity reaches: a set of bits, of which only 0, 1 and 3 occur.
using ConnectionStatus = std::uint32_t;
inline constexpr ConnectionStatus kNoConnection = 0;
inline constexpr ConnectionStatus kConnectedLocal = 0x1;
inline constexpr ConnectionStatus kConnectedInternet = 0x2;

/// Called from any thread.
struct INetworkInfoProvider : vek::Interface<0xf36907d8> {
    /// Waits up to 30 seconds for the provider to start; kNotReady when it has not, or could not.
    virtual vek::result_t GetNetworkStatus(ConnectionStatus& status) = 0;
};

/// Called from any thread.
struct INetworkInfoProvider2 : vek::Interface<0x922e8dec> {
    virtual vek::result_t GetNetworkStatus(ConnectionStatus& status, std::uint32_t timeoutMs) = 0;
};

/// Called on a thread of the provider whenever the status differs from the one before. The result is ignored.
struct INetworkConnectionEvents : vek::Interface<0x721159e6> {
    virtual vek::result_t OnConnectionChanged(const ConnectionStatus& status) = 0;
};

struct INetworkConnectionEventsSubscription : IEventSubscription<0x73077b81, INetworkConnectionEvents> {};

/// Called on a thread of the source when an interface, an address or a gateway has changed. The result is ignored.
struct INetworkConfigurationChangedEvents : vek::Interface<0x0e1b5be9> {
    virtual vek::result_t OnNetworkConfigurationChanged() = 0;
};

/// Unsubscribe gives kFalse when the subscriber is being called; it is then released as that call ends.
struct INetworkConfigurationChangedEventsSubscription
    : IEventSubscription<0x6976fee6, INetworkConfigurationChangedEvents> {
    /// Returns once the subscriber is no longer being called, so it must not be used from inside that call.
    virtual vek::result_t UnsubscribeAndWait(INetworkConfigurationChangedEvents* subscriber) = 0;
};

}  // namespace wirehub
