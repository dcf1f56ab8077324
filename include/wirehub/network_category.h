#pragma once

#include <vek/containers.h>
#include <vek/guid.h>
#include <wirehub/event_subscription.h>

namespace wirehub {

/// Offers INetworkCategoryEvents, which the host puts into its locator, and hands each event on to those who
/// subscribe through INetworkCategoryEventsSubscription.
inline constexpr vek::clsid_t kNetworkCategoryEventsDispatcherClassId = 0x665a8512;

/// How far a network is trusted. Linux keeps no such mark, so every network is public.
enum class NetworkCategory : std::uint32_t { kUnknown = 0, kPublic = 1, kPrivate = 2, kWork = 3 };

struct NetworkCategoryInfo {
    vek::Guid adapterId;
    vek::Guid networkId;
    NetworkCategory category = NetworkCategory::kUnknown;
};

/// Knows the connected networks, each named after its interface; any other is kNotFound. Called from any thread.
struct INetworkCategoryProvider : vek::Interface<0x23a10e5a> {
    virtual vek::result_t GetNetworkCategory(vek::wstring_view_t name, NetworkCategory& category) = 0;
    virtual vek::result_t GetNetworkCategoryByAdapterId(const vek::Guid& adapterId, NetworkCategory& category) = 0;
};

/// Called on a thread of the provider when a network connects or its category changes. The result is ignored.
struct INetworkCategoryEvents : vek::Interface<0xac638bdd> {
    virtual vek::result_t OnNetworkCategoryChanged(const NetworkCategoryInfo& info) = 0;
};

/// Unsubscribe gives kFalse when the subscriber is being called; it is then released as that call ends.
struct INetworkCategoryEventsSubscription : IEventSubscription<0x1564f779, INetworkCategoryEvents> {};

}  // namespace wirehub
