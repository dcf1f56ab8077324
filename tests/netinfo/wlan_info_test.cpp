#include "elements.h"
#include "netinfo/wlan/channels.h"
#include "netinfo/wlan/wlan_info_provider_proxy.h"
#include "recorder.h"
#include "support/test_host.h"
#include "vek/scope_exit.h"
#include "vek/system/version.h"

namespace wirehub::test {
namespace {

using namespace netinfo;
using platform::OsError;
using testing::ElementsAre;
using Kind = WlanNotification::Kind;

constexpr vek::Guid kAdapter{1};

WlanSsid Ssid(std::string_view name) {
    return WlanSsid::From(vek::AsBytes(name));
}

BssEntry AccessPoint(std::string_view name, std::uint8_t number, std::int32_t rssi = -50) {
    return {.network{Ssid(name)},
            .bssid{number},
            .centerFrequency = 5'180'000,
            .rssi = rssi,
            .rates{0x8c, 0x6c},
            .elements = SsidElement(name)};
}

/// "name", with a star when it is connected.
std::vector<std::string> Names(const std::ranges::range auto& networks) {
    std::vector<std::string> names;
    for (const WlanNetworkInfo& network : networks)
        names.push_back(std::string(vek::AsText(network.ssid.View())) +
                        (network.connectionStatus & kWlanConnected ? "*" : ""));
    return names;
}

struct ScriptedService final : WlanService {
    template <class T>
    static OsError Give(T& out, const T& value, OsError error = OsError::kSuccess) {
        out = value;
        return error;
    }

    OsError Open() override { return openError; }
    OsError RegisterNotification(Listener given) override { return Give(notify, given, registerError); }
    OsError EnumInterfaces(std::vector<WlanInterface>& out) override { return Give(out, {{kAdapter, "wlan0"}}); }
    OsError GetPhyTypes(const vek::Guid&, std::vector<WlanPhyType>& out) override {
        return Give(out, {WlanPhyType::kVht, WlanPhyType::kUnknown, WlanPhyType::kHt});
    }
    OsError GetAvailableNetworks(const vek::Guid&, std::vector<AvailableNetwork>& out) override {
        return Give(out, networks, networksError);
    }
    OsError GetBssList(const vek::Guid&, std::vector<BssEntry>& out) override { return Give(out, accessPoints); }
    OsError GetCurrentConnection(const vek::Guid&, WlanConnection& out) override { return Give(out, connection); }
    OsError Scan(const vek::Guid&) override { return Give(scans, scans + 1); }

    OsError openError{}, registerError{}, networksError{};
    Listener notify;
    std::vector<AvailableNetwork> networks;
    std::vector<BssEntry> accessPoints;
    WlanConnection connection{.network{.identity{Ssid("home")}, .signalQuality = 90}, .bssid{2}, .rxRate = 54'000};
    int scans = 0;
};

struct WlanRecorder final : Recorder<IWlanEvents, WlanNetworkInfo> {
    vek::result_t OnWlanConnectionChanged(const WlanNetworkInfo& network) override { return Record(network); }
};

struct WlanProvider : testing::Test {
    WlanProvider() {
        const auto dispatcher = host.Create<IWlanEvents>(kWlanEventsDispatcherClassId);
        vek::query_interface_cast<IWlanEventsSubscription>(dispatcher.get())->Subscribe(events.get());
        host.Locator()->Register<IWlanEvents>(dispatcher);
        provider = vek::MakeObject<WlanInfoProvider>(host.Locator(), std::unique_ptr<WlanService>(&service));
    }

    TestHost host;
    vek::objptr_t<WlanRecorder> events = vek::MakeObject<WlanRecorder>();
    ScriptedService& service = *new ScriptedService;
    vek::objptr_t<WlanInfoProvider> provider;
    vek::vector_t<WlanNetworkInfo> list;
};

TEST_F(WlanProvider, DuplicatesMergeInFavourOfTheConnectedOne) {
    service.networks = {
        {{Ssid("home")}}, {{Ssid("hom")}}, {{Ssid("home")}, true}, {{Ssid("home")}}, {{Ssid("\xc3\xa9")}}};
    ASSERT_OK(provider->GetAvailableNetworks(kWlanConnected | kWlanDisconnected, list));
    ASSERT_OK(provider->GetAvailableNetworks(kWlanConnected, list));
    ASSERT_THAT(Names(list), ElementsAre("\xc3\xa9", "hom", "home*", "home*"));
    EXPECT_EQ(list[2].bssid, WlanBssid::From(service.connection.bssid));
    EXPECT_TRUE(host.Traces().Contains("ssid '\\xc3\\xa9'"));

    service.accessPoints = {AccessPoint("hom", 1), AccessPoint("home", 3), AccessPoint("home", 2),
                            AccessPoint("unlisted", 4)};
    list.clear();
    ASSERT_OK(provider->GetAvailableAccessPoints(list));
    EXPECT_THAT(Names(list), ElementsAre("home*", "home*", "hom"));
}

TEST_F(WlanProvider, IsEmptyWithoutWiFiRetriesItsStartAndReturnsADeniedWalk) {
    service.networks = {{{Ssid("home")}}};
    service.openError = OsError::kNotSupported;
    EXPECT_OK(provider->GetAvailableNetworks(kWlanDisconnected, list));
    EXPECT_TRUE(list.empty() && host.Traces().Contains("WLAN API is not available"));

    service.openError = {};
    service.registerError = service.networksError = OsError::kAccessDenied;
    EXPECT_RESULT(provider->GetAvailableNetworks(kWlanDisconnected, list), vek::kProhibited);
    EXPECT_RESULT(provider->GetAvailableAccessPoints(list), vek::kProhibited);
    EXPECT_EQ(host.Traces().Count("Unable to register notification callback"), 2u);

    vek::vector_t<WlanAdapterInfo> adapters(3);
    ASSERT_OK(provider->GetAdapters(adapters));
    ASSERT_EQ(adapters.size(), 1u);
    EXPECT_THAT(adapters[0].bands, ElementsAre(WlanBand::k2400MHz, WlanBand::k5GHz));
}

TEST_F(WlanProvider, ReportsConnectingRoamingAndDisconnectingButNoFailure) {
    ASSERT_OK(provider->Init());
    for (const auto& [kind, reason] : {std::pair{Kind::kConnectionComplete, 17u},
                                       {Kind::kConnectionComplete, 0u},
                                       {Kind::kScanComplete, 0u},
                                       {Kind::kRoamingEnd, 1u},
                                       {Kind::kRoamingEnd, 0u},
                                       {Kind::kDisconnected, 3u}})
        service.notify({kind, kAdapter, Ssid("home"), reason});
    const auto seen = events->Recorded();
    ASSERT_THAT(Names(seen), ElementsAre("home*", "home*", "home"));
    EXPECT_EQ(seen[0].connectionStatus, kWlanConnected);
    EXPECT_EQ(seen[0].signalQuality, 90u);
    EXPECT_EQ(seen[1].connectionStatus, kWlanConnected | kWlanRoamingFlag);
    EXPECT_EQ(seen[2].adapterId, kAdapter);
}

TEST_F(WlanProvider, AccessPointsAreRememberedRefreshedAndCompleted) {
    service.networks = {{{Ssid("home")}, true, WlanAuthentication::kRsnaPsk}};
    service.accessPoints = {AccessPoint("cafe", 0x90), AccessPoint("", 2, -80), {.bssid{5}, .elements{0, 9}}};
    vek::vector_t<WlanAccessPointInfo> first;
    ASSERT_OK(provider->GetAccessPointsAvailableForAdapter(kAdapter, first));
    EXPECT_EQ(first.size(), 2u);

    service.accessPoints = {AccessPoint("", 2, -40)};
    vek::vector_t<WlanAccessPointWithElements> second;
    ASSERT_OK(provider->GetAccessPointsWithElements(kAdapter, second));
    ASSERT_EQ(second.size(), 2u);
    const WlanAccessPointInfo &hidden = second[0].info, &cafe = second[1].info;
    EXPECT_EQ(std::tie(hidden.ssid, hidden.rssi, hidden.connected, hidden.rxRate),
              std::tuple("home", -40, 1u, 54'000u));
    EXPECT_EQ(hidden.authentication, WlanAuthentication::kRsnaPsk);
    EXPECT_EQ(std::tie(cafe.connected, cafe.currentChannel, cafe.basicRate, cafe.maxRate), std::tuple(0u, 36, 6, 54));
    EXPECT_EQ(cafe.authentication, WlanAuthentication::kUnknown);
    EXPECT_EQ(second[1].elements, vek::ToBytes(SsidElement("cafe")));
    EXPECT_EQ(service.scans, 2);
}

TEST(AccessPointCache, AnEntryExpiresAThousandSecondsAfterItsLastSighting) {
    using namespace std::chrono_literals;
    AccessPointCache cache;
    const AccessPointCache::Time start;
    cache.Store({{.bssid{1}}}, start);
    cache.Store({{.bssid{2}}}, start);
    cache.Store({{.bssid{2}}}, start + 10s);
    EXPECT_EQ(cache.List(start + 1000s).size(), 2u);
    EXPECT_EQ(cache.List(start + 1001s).size(), 1u);
}

TEST(Channels, TheFrequencyFillsInOnlyWhatThePrimaryChannelDoesNotExplain) {
    const std::tuple<std::uint32_t, std::optional<std::uint8_t>, std::optional<std::uint8_t>> cases[] = {
        {2484, {}, 14}, {5955, {}, 1}, {7115, {}, 233}, {5181, {}, 0}, {5180, 36, {}}, {5190, 36, 38}, {5181, 36, {}}};
    for (const auto& [megahertz, primary, current] : cases) {
        WlanAccessPointInfo info{.centerFrequency = megahertz * 1000, .primaryChannel = primary};
        CompleteCurrentChannel(nullptr, info);
        EXPECT_EQ(info.currentChannel, current) << megahertz;
    }
}

struct Worker final : WlanProviderInterfaces {
    explicit Worker(vek::result_t result) : result(result) {}

    vek::result_t GetAvailableNetworks(WlanConnectionStatus, vek::vector_t<WlanNetworkInfo>&) override {
        return result;
    }
    vek::result_t GetAvailableAccessPoints(vek::vector_t<WlanNetworkInfo>&) override { return result; }
    vek::result_t GetAdapters(vek::vector_t<WlanAdapterInfo>&) override { return result; }
    vek::result_t GetAccessPointsAvailableForAdapter(const vek::Guid&, vek::vector_t<WlanAccessPointInfo>&) override {
        return result;
    }
    vek::result_t GetAccessPointsWithElements(const vek::Guid&, vek::vector_t<WlanAccessPointWithElements>&) override {
        return result;
    }
    vek::result_t Reserved() override { return result; }

    const vek::result_t result;
};

TEST(WlanProxy, ReplacesOnlyALostRemoteWorker) {
    constexpr vek::result_t kLost = 0x80020001;
    const vek::ScopeExit restore([version = vek::system::GetOsVersion()] { vek::system::SetOsVersion(version); });
    const struct {
        std::uint32_t build;
        const char* flag;
        vek::result_t failure;
        vek::result_t replacement;
        vek::result_t expected;
        std::size_t recoveries;
    } cases[] = {
        {22000, "true", kLost, vek::kOk, vek::kOk, 1}, {22000, "True", kLost, vek::kOk, kLost, 0},
        {21999, "", kLost, vek::kOk, kLost, 0},        {22000, "", vek::kProhibited, vek::kOk, vek::kProhibited, 0},
        {22000, "", kLost, kLost + 1, kLost + 1, 100},
    };
    for (const auto& test : cases) {
        const TestHost host;
        vek::system::SetOsVersion({.build = test.build});
        host.Flags().Set(kWlanRecoveryDisabledFlag, test.flag);
        host.Locator()->Register<IWlanInfoProviderEx>(
            vek::MakeObject<Worker>(test.failure),
            test.build < 22000 ? kWlanInfoProviderClassId : kRemoteWlanInfoProviderClassId);
        const auto proxy = vek::MakeObject<WlanInfoProviderProxy>(host.Locator(), std::chrono::milliseconds(0));
        host.Locator()->Register<IWlanInfoProviderEx>(vek::MakeObject<Worker>(test.replacement),
                                                      kRemoteWlanInfoProviderClassId);

        vek::vector_t<WlanAdapterInfo> adapters;
        EXPECT_RESULT(proxy->GetAdapters(adapters), test.expected);
        EXPECT_EQ(host.Traces().Count("trying to recreate work service"), test.recoveries);
    }
}

}  // namespace
}  // namespace wirehub::test
