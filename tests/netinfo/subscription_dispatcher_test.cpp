#include "netinfo/subscription_dispatcher.h"

#include <vek/implements.h>
#include <wirehub/network_info.h>

#include <future>

#include "support/expect.h"
#include "vek/sync/copy_on_write_list.h"
#include "vek/sync/event.h"

namespace wirehub::test {
namespace {

using Events = INetworkConfigurationChangedEvents;

struct Subscriber final : vek::Implements<Events> {
    ~Subscriber() override { onDestruction(); }

    vek::result_t OnNetworkConfigurationChanged() override {
        ++calls;
        onCall();
        return vek::kOk;
    }

    std::uint32_t References() { return AddRef(), Release(); }

    std::function<void()> onCall = [] {};
    std::function<void()> onDestruction = [] {};
    std::atomic<int> calls = 0;
};

struct Dispatcher : testing::Test {
    void Dispatch() { dispatcher.Dispatch(&Events::OnNetworkConfigurationChanged); }

    netinfo::SubscriptionDispatcher<Events> dispatcher;
    vek::objptr_t<Subscriber> subscriber = vek::MakeObject<Subscriber>();
    Subscriber* const sink = subscriber.get();
};

TEST_F(Dispatcher, EachSubscriptionCountsAndAThrowLeavesItUsable) {
    EXPECT_RESULT(dispatcher.Subscribe(nullptr), vek::kInvalidArgument);
    ASSERT_OK(dispatcher.Subscribe(sink));
    ASSERT_OK(dispatcher.Subscribe(sink));
    Dispatch();
    EXPECT_EQ(sink->calls, 2);
    sink->onCall = [] { throw std::runtime_error("failed"); };
    EXPECT_THROW(Dispatch(), std::runtime_error);
    EXPECT_OK(dispatcher.Unsubscribe(sink));
    EXPECT_OK(dispatcher.UnsubscribeAndWait(sink));
    EXPECT_RESULT(dispatcher.Unsubscribe(sink), vek::kNotFound);
    EXPECT_RESULT(dispatcher.Unsubscribe(nullptr), vek::kNotFound);
    EXPECT_EQ(sink->References(), 1u);
}

TEST_F(Dispatcher, ASubscriberLeavesFromInsideItsCallAndGoesAfterIt) {
    bool destroyed = false;
    sink->onDestruction = [&] {
        dispatcher.UnsubscribeAndWait(sink);
        destroyed = true;
    };
    sink->onCall = [&] {
        EXPECT_RESULT(dispatcher.Unsubscribe(sink), vek::kFalse);
        EXPECT_OK(dispatcher.Subscribe(sink));
        EXPECT_OK(dispatcher.Unsubscribe(sink)) << "the new subscription is the one to end";
        EXPECT_FALSE(destroyed);
    };
    ASSERT_OK(dispatcher.Subscribe(sink));
    subscriber.reset();
    Dispatch();
    EXPECT_TRUE(destroyed);
}

TEST_F(Dispatcher, EveryWaiterReturnsWhenTheDeliveryHasEnded) {
    vek::Event entered, mayReturn;
    bool returned = false;
    sink->onCall = [&] {
        entered.Set();
        mayReturn.Wait();
        returned = true;
    };
    ASSERT_OK(dispatcher.Subscribe(sink));
    const std::jthread walker([&] { Dispatch(); });
    entered.Wait();

    const auto leave = [&] {
        dispatcher.UnsubscribeAndWait(sink);
        return returned;
    };
    std::future<bool> waiters[] = {std::async(std::launch::async, leave), std::async(std::launch::async, leave)};
    for (const auto& waiter : waiters)
        EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    mayReturn.Set();
    for (auto& waiter : waiters)
        EXPECT_TRUE(waiter.get());
    EXPECT_EQ(sink->References(), 1u);
}

TEST(CopyOnWriteList, ASnapshotKeepsItsElementsThroughChanges) {
    const auto first = vek::MakeObject<Subscriber>(), second = vek::MakeObject<Subscriber>();
    vek::CopyOnWriteList<Events> list;
    list.Add(first);
    list.Add(first);
    auto before = list.Snapshot();
    list.Add(second);
    const auto between = list.Snapshot();
    EXPECT_TRUE(list.Remove(first.get()));
    EXPECT_TRUE(list.Remove(first.get()));
    EXPECT_FALSE(list.Remove(first.get()));
    EXPECT_EQ(before->size(), 2u);
    EXPECT_EQ(between->size(), 3u);
    EXPECT_EQ(list.Snapshot()->begin()->get(), second.get());
    before.reset();
    EXPECT_EQ(first->References(), 3u);
}

}  // namespace
}  // namespace wirehub::test
