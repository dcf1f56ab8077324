/*
 * Checks where the quality statistics sender delivers a record as the host's services change. One
 * Collector plays both the statistics service and the telemetry client, and both routes end in its
 * Send, which notes the host name found in the record. The test registers the two roles one after
 * the other, so the noted names show which sends got through.
 */
#include <vek/telemetry.h>
#include <wirehub/http_statistics.h>

#include "support/test_host.h"

namespace wirehub::test {
namespace {

/// Both of a host's ways to take statistics.
struct Collector final : vek::Implements<vek::IStatisticsService, vek::ITelemetryClient> {
    // Refers to its collector without owning it, so the collector has to outlive each sink it
    // hands out.
    struct Sink final : vek::Implements<vek::IStatisticsSink> {
        explicit Sink(Collector& owner) : owner(owner) {}
        vek::result_t Send(const vek::DescribedRecord& record) override { return owner.Send(record); }

        Collector& owner;
    };

    // The sink is handed out even when the answer is kFalse: a sender that ignored the answer
    // would deliver its record and show up in hosts.
    vek::result_t NeedToSend(vek::wstring_view_t name, vek::IStatisticsSink** sink) override {
        *sink = vek::MakeObject<Sink>(*this).detach();
        return name == wanted ? vek::kOk : vek::kFalse;
    }

    vek::result_t Send(vek::DescribedRecord record) override {
        EXPECT_STREQ(record.descriptor->name, "HttpErrorInfo");
        hosts.emplace_back(static_cast<const HttpErrorInfo*>(record.record)->requestInfo.host);
        return vek::kOk;
    }

    std::u16string wanted;
    // Read without a lock, since each send releases its sender, and so waits for its pool, before
    // the test goes on.
    std::vector<std::string> hosts;
};

TEST(StatSender, UsesTheTelemetryClientElseAsksTheStatisticsService) {
    TestHost host;
    const auto collector = vek::MakeObject<Collector>();
    // Releasing the sender waits for its pool.
    const auto send = [&](const char* name) {
        const auto sender = host.Create<IHttpQualityStatSender>(kHttpQualityStatSenderClassId);
        EXPECT_OK(sender->SendHttpErrorInfoStat({.requestInfo = {.host = name}}));
    };

    send("nobody listens");
    host.Locator()->Register<vek::IStatisticsService>(collector);
    send("not wanted");
    collector->wanted = u"0xa38e5722";
    send("wanted");
    // The statistics service refuses again from here, so "telemetry" can arrive only through the
    // telemetry client.
    collector->wanted.clear();
    host.Locator()->Register<vek::ITelemetryClient>(collector);
    send("telemetry");

    EXPECT_THAT(collector->hosts, testing::ElementsAre("wanted", "telemetry"));
}

}  // namespace
}  // namespace wirehub::test
