/*
 * Tests the network information services in two ways. RealNetwork changes a veth link with ip
 * commands and compares the events, the polled answers, the traces and the command's output with
 * the state that results. The NetworkInfoProvider tests put a ScriptedList in place of the system,
 * so that the sequence of network lists is fixed. Events arrive asynchronously, so the recorders
 * collect them and a test awaits a number of them before it compares.
 */
#include "host/network_services.h"
#include "netinfo/network_info_provider.h"
#include "netinfo/system/derived_ids.h"
#include "recorder.h"
#include "support/network_namespace.h"
#include "support/process.h"
#include "support/test_host.h"

namespace wirehub::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

struct StatusRecorder final : Recorder<INetworkConnectionEvents, ConnectionStatus> {
    vek::result_t OnConnectionChanged(const ConnectionStatus& status) override { return Record(status); }
};

struct CategoryRecorder final : Recorder<INetworkCategoryEvents, NetworkCategoryInfo> {
    vek::result_t OnNetworkCategoryChanged(const NetworkCategoryInfo& info) override { return Record(info); }
};

struct ChangeRecorder final : Recorder<INetworkConfigurationChangedEvents, bool> {
    vek::result_t OnNetworkConfigurationChanged() override { return Record(true); }
};

/// A machine with one working link, eth0, that has no address yet.
class RealNetwork : public testing::Test {
protected:
    // eth0 has a carrier only while its peer, wire, is up, which lets a test cut the link by
    // taking wire down. Turning addrgenmode off keeps the kernel from adding link-local IPv6
    // addresses, which would be changes no test asked for. Traces and output are later compared
    // with the fixed hardware address.
    RealNetwork() {
        network.Ip(
            "link add eth0 address 02:00:00:00:00:01 type veth peer name wire\n"
            "link set eth0 addrgenmode none\nlink set wire addrgenmode none\nlink set wire up\nlink set eth0 up");
        // The links reach their state some time after ip returns. The spaces around UP match the
        // state column and not the flags, where commas or brackets surround the word.
        EXPECT_TRUE(Eventually([] {
            return RunProgram({"ip", "-brief", "link", "show", "eth0"}).output.find(" UP ") != std::string::npos &&
                   RunProgram({"ip", "-brief", "link", "show", "wire"}).output.find(" UP ") != std::string::npos;
        }));
    }

    template <class I>
    vek::objptr_t<I> Service() const {
        return vek::TryGetInterface<I>(host.Locator());
    }

    // Declared before the host, so it is built first and outlives the host and the services
    // registered there.
    NetworkNamespace network;
    TestHost host;
};

TEST_F(RealNetwork, StatusFollowsAddressesRoutesAndCarrier) {
    host::RegisterNetworkInfo(host);
    const auto events = vek::MakeObject<StatusRecorder>();
    ASSERT_OK(Service<INetworkConnectionEventsSubscription>()->Subscribe(events.get()));
    // Starts at a value that is not expected, so that a call which succeeds without writing the
    // status is noticed.
    ConnectionStatus status = 7;
    ASSERT_OK(Service<INetworkInfoProvider>()->GetNetworkStatus(status));
    EXPECT_EQ(status, 0u);

    // An address alone gives 1, and a default route raises it to 3. The third step adds the IPv6
    // default route before it deletes the IPv4 one, so the status stays at 3 until the last
    // deletion and changes once. A default route counts without a gateway and outside the main
    // table too. Losing the carrier gives 0 although eth0 still has an address.
    const std::pair<const char*, ConnectionStatus> steps[] = {
        {"address add 192.0.2.2/24 dev eth0", 1},
        {"route add default via 192.0.2.1", 3},
        {"address add 2001:db8::2/64 dev eth0 nodad\nroute add ::/0 via 2001:db8::1\nroute del default\nroute del ::/0",
         1},
        {"route add default dev eth0 table 7", 3},
        {"link set wire down", 0},
    };
    for (std::size_t count = 0; const auto& [commands, expected] : steps) {
        network.Ip(commands);
        const auto seen = events->Await(++count);
        // An exact count, so a step that also reported a passing status on its way to the expected
        // one fails here.
        ASSERT_EQ(seen.size(), count) << commands;
        EXPECT_EQ(seen.back(), expected) << commands;
        EXPECT_OK(Service<INetworkInfoProvider2>()->GetNetworkStatus(status, 0));
        EXPECT_EQ(status, expected);
    }
    EXPECT_OK(Service<INetworkConnectionEventsSubscription>()->Unsubscribe(events.get()));
    EXPECT_RESULT(Service<INetworkConnectionEventsSubscription>()->Unsubscribe(events.get()), vek::kNotFound);
}

TEST_F(RealNetwork, AConnectedNetworkIsPublic) {
    host::RegisterNetworkInfo(host);
    const auto events = vek::MakeObject<CategoryRecorder>();
    ASSERT_OK(Service<INetworkCategoryEventsSubscription>()->Subscribe(events.get()));
    const auto categories = Service<INetworkCategoryProvider>();
    NetworkCategory category{};
    // The link is up, but without an address it is not yet a connected network.
    EXPECT_RESULT(categories->GetNetworkCategory(u"eth0", category), vek::kNotFound);

    network.Ip("address add 192.0.2.2/24 dev eth0");
    // Awaiting the event also makes sure that the provider has seen the new address before the
    // lookups below.
    const NetworkCategoryInfo info = events->Await(1).at(0);
    EXPECT_EQ(info.category, NetworkCategory::kPublic);
    EXPECT_EQ(info.adapterId, netinfo::AdapterIdOf("eth0"));
    EXPECT_OK(categories->GetNetworkCategoryByAdapterId(info.adapterId, category));
    EXPECT_EQ(category, NetworkCategory::kPublic);
    // The two ids in an event are not interchangeable: a lookup by adapter does not accept the
    // network's id.
    EXPECT_RESULT(categories->GetNetworkCategoryByAdapterId(info.networkId, category), vek::kNotFound);
    EXPECT_OK(categories->GetNetworkCategory(u"eth0", category));
    EXPECT_RESULT(categories->GetNetworkCategory(u"ETH0", category), vek::kNotFound);
}

TEST_F(RealNetwork, OnlyARealChangeIsPassedOnWithOrWithoutAPool) {
    for (const bool withPool : {true, false}) {
        TestHost own;
        // The null factory must be in place before the source is created, since the source then
        // falls back to the way of working that its trace names.
        if (!withPool)
            own.Locator()->Register<vek::IThreadPoolFactory>(nullptr);
        const auto source =
            own.Create<INetworkConfigurationChangedEventsSubscription>(kNetworkConfigurationChangedEventsClassId);
        EXPECT_EQ(own.Traces().Contains("using xp impementation"), !withPool);
        const auto events = vek::MakeObject<ChangeRecorder>();
        ASSERT_OK(source->Subscribe(events.get()));

        std::size_t count = 0;
        for (const char* command : {"route add 198.51.100.0/24 dev eth0",  // The first report counts, whatever it is.
                                    "address add 192.0.2.2/24 dev eth0", "route add default via 192.0.2.1",
                                    "route change default via 192.0.2.3", "address add 192.0.2.2/25 dev eth0"}) {
            network.Ip(command);
            events->Await(++count);
        }
        EXPECT_TRUE(
            own.Traces().Contains("Physical Address: 02:00:00:00:00:01, Physical Medium Type: {nullopt}, IPv4 Config: "
                                  "Networks: 192.0.2.2/24, 192.0.2.2/25\nDefault Gateways: Address: 192.0.2.3, Metric: "
                                  "{nullopt}, IPv6 Config"));

        // Earlier commands may have left this trace too, so the count is taken before the route
        // goes and one more is awaited. That trace shows that the source has handled the removal,
        // and only then does an unchanged number of events prove that it was not passed on.
        const std::size_t unchanged = own.Traces().Count("configuration was not changed");
        network.Ip("route del 198.51.100.0/24");
        ASSERT_TRUE(own.Traces().WaitFor("configuration was not changed", unchanged + 1));
        EXPECT_OK(source->UnsubscribeAndWait(events.get()));
        EXPECT_EQ(events->Recorded().size(), count);
        // Both passes share the network while each has a host of its own. Without the flush, which
        // also takes the default route along, the second pass would add an address and a route
        // that already exist.
        network.Ip("address flush dev eth0");
    }
}

TEST_F(RealNetwork, TheCommandShowsConnectivityAndAddresses) {
    // One route with two next hops must show as two gateway lines. With nodad the IPv6 address is
    // usable at once, without waiting for duplicate detection.
    network.Ip(
        "address add 192.0.2.2/24 dev eth0\naddress add 2001:db8::2/64 dev eth0 nodad\n"
        "route add default nexthop via 192.0.2.1 nexthop via 192.0.2.3");
    const ProcessResult result = RunCli({"netinfo"});
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_THAT(result.output, testing::StartsWith("connectivity=3\ninterface lo up"));
    EXPECT_THAT(result.output, HasSubstr("interface eth0 up 02:00:00:00:00:01\n  address 192.0.2.2/24\n"
                                         "  gateway 192.0.2.1\n  gateway 192.0.2.3\n  address 2001:db8::2/64\n"));
}

/// Gives the lists in turn, announcing each after the first; it fails when it has none.
struct ScriptedList final : netinfo::NetworkList {
    struct Changes final : Subscription {
        explicit Changes(ScriptedList& list) : list(list) { ++list.subscriptions; }
        ~Changes() override { --list.subscriptions; }

        // Moves to the next list and returns at once while there is one: with five lists, four
        // calls return true and the fifth blocks until stop is requested, then returns false.
        // Comparing position + 1 with the size also holds for an empty script, where size - 1
        // would wrap around.
        bool Wait(const vek::CancellationToken& stop) override {
            if (list.position + 1 < list.lists.size())
                return ++list.position;
            vek::Event stopped;
            const vek::CancellationCallback wake(stop, [&] { stopped.Set(); });
            stopped.Wait();
            return false;
        }

        ScriptedList& list;
    };

    // Leaves position alone, so repeated calls give the same list until Wait moves on.
    netinfo::ConnectedNetworks GetNetworks() override {
        VEK_REQUIRE(!lists.empty(), vek::kAccessDenied);
        return lists[position];
    }

    std::unique_ptr<Subscription> Subscribe() override { return std::make_unique<Changes>(*this); }

    std::vector<netinfo::ConnectedNetworks> lists;
    std::atomic<std::size_t> position = 0;
    std::atomic<int> subscriptions = 0;
};

TEST(NetworkInfoProvider, AFailedStartLeavesNoSubscriptionAndIsNotReady) {
    const TestHost host;
    vek::objptr_t<vek::IObject> withoutSink;
    // No INetworkCategoryEvents is registered in this host yet, and the provider cannot be created
    // without one.
    EXPECT_TRUE(vek::Failed(host.TryCreate(kNetworkInfoProviderClassId, withoutSink)));

    host.Locator()->Register<INetworkCategoryEvents>(vek::MakeObject<CategoryRecorder>());
    auto list = std::make_unique<ScriptedList>();
    // Refers into the list object, which stays where it is when its unique_ptr moves into the
    // provider. It is valid only as long as the provider keeps the list.
    const auto& subscriptions = list->subscriptions;
    const auto provider = vek::MakeObject<netinfo::NetworkInfoProvider>(host.Locator(), std::move(list));
    ConnectionStatus status = 0;
    EXPECT_RESULT(provider->GetNetworkStatus(status), vek::kNotReady);
    EXPECT_EQ(subscriptions, 0);
    NetworkCategory category{};
    EXPECT_RESULT(provider->GetNetworkCategory(u"home", category), vek::kUnspecifiedError);
}

TEST(NetworkInfoProvider, ReportsCategoriesAndNoStatusThatStaysTheSame) {
    using netinfo::SystemCategory;
    const TestHost host;
    const auto events = vek::MakeObject<CategoryRecorder>();
    host.Locator()->Register<INetworkCategoryEvents>(events);
    auto list = std::make_unique<ScriptedList>();
    // The steps change, in turn, the category, the name, the name together with the connectivity,
    // and the category again.
    list->lists = {{{.name = "home", .connectivity = netinfo::kIpv4Internet}},
                   {{.name = "home", .connectivity = netinfo::kIpv4Internet, .category = SystemCategory::kPrivate}},
                   {{.name = "renamed", .connectivity = netinfo::kIpv4Internet, .category = SystemCategory::kPrivate}},
                   {{.connectivity = netinfo::kIpv6Internet, .category = SystemCategory::kPrivate}},
                   {{.connectivity = netinfo::kIpv6Internet, .category = SystemCategory::kDomainAuthenticated}}};
    const auto provider = vek::MakeObject<netinfo::NetworkInfoProvider>(host.Locator(), std::move(list));

    const auto is = [](NetworkCategory category) { return testing::Field(&NetworkCategoryInfo::category, category); };
    // The kWork event stems from kDomainAuthenticated, which only the last list has, so the whole
    // script has been read before the traces are checked.
    EXPECT_THAT(events->Await(3),
                ElementsAre(is(NetworkCategory::kPrivate), is(NetworkCategory::kPrivate), is(NetworkCategory::kWork)));
    EXPECT_TRUE(host.Traces().Contains("NetworkInfoProvider OnConnectionChanged 3"));
    // Going from IPv4 to IPv6 internet access leaves the status at 3, so there is nothing to tell
    // subscribers.
    EXPECT_FALSE(host.Traces().Contains("notify subscribers"));
}

}  // namespace
}  // namespace wirehub::test
