#include "cli/progress_line.h"

#include "support/expect.h"

namespace wirehub::test {
namespace {

using cli::ProgressLine;
using std::chrono::milliseconds;

constexpr std::uint64_t kMiB = 1 << 20;
constexpr std::size_t kWide = 200;

TEST(ProgressLine, ShowsTheShareTheRateAndTheTimeLeftOfEachBodyUnderWay) {
    struct Step {
        milliseconds at;
        HttpProgressInfo progress;
        const char* line;
    };
    const Step steps[] = {
        {milliseconds(0), {.bytesToSend = 3 * kMiB}, ""},
        {milliseconds(500), {.bytesToSend = 3 * kMiB, .bytesSent = kMiB}, "sent 1.0 MiB of 3.0 MiB (33%)"},
        {milliseconds(1000),
         {.bytesToSend = 3 * kMiB, .bytesSent = 2 * kMiB},
         "sent 2.0 MiB of 3.0 MiB (66%), 2.0 MiB/s, 1 s left"},
        {milliseconds(1500),
         {.bytesToSend = 3 * kMiB, .bytesSent = 3 * kMiB, .bytesReceived = 700},
         "sent 3.0 MiB of 3.0 MiB (100%); received 700 B"},
        {milliseconds(2000),
         {.bytesToSend = 3 * kMiB, .bytesSent = 3 * kMiB, .bytesToReceive = 300 * kMiB, .bytesReceived = 20 * kMiB},
         "sent 3.0 MiB of 3.0 MiB (100%); received 20.0 MiB of 300.0 MiB (6%), 40.0 MiB/s, 7 s left"},
        // The rate follows the last three seconds.
        {milliseconds(6000),
         {.bytesToReceive = 300 * kMiB, .bytesReceived = 60 * kMiB},
         "received 60.0 MiB of 300.0 MiB (20%), 10.0 MiB/s, 24 s left"},
        {milliseconds(9500), {.bytesReceived = 900 * kMiB}, "received 900.0 MiB, 240.0 MiB/s"},
        // A redirect starts the count again.
        {milliseconds(9600), {.bytesReceived = 1000}, "received 1000 B"},
    };
    ProgressLine line;
    const auto start = ProgressLine::Clock::now();
    for (const auto& [at, progress, expected] : steps)
        EXPECT_EQ(line.Update(progress, start + at, kWide), expected) << at.count() << " ms";
}

TEST(ProgressLine, StaysBelowTheTerminalsWidthSoThatItNeverWraps) {
    ProgressLine line;
    const HttpProgressInfo progress = {
        .bytesToSend = 3 * kMiB, .bytesSent = 3 * kMiB, .bytesToReceive = 300 * kMiB, .bytesReceived = 20 * kMiB};
    EXPECT_EQ(line.Update(progress, ProgressLine::Clock::now(), 40), "sent 3.0 MiB of 3.0 MiB (100%); receive");
    EXPECT_EQ(line.Update(progress, ProgressLine::Clock::now(), 0), "");
}

TEST(ProgressLine, NamesAmountsAndDurationsInTheirLargestWholeUnit) {
    const std::pair<double, const char*> amounts[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KiB"},
        {1536, "1.5 KiB"},
        {kMiB - 1, "1.0 MiB"},
        {300.0 * kMiB, "300.0 MiB"},
        {5.0 * 1024 * kMiB, "5.0 GiB"},
    };
    for (const auto& [bytes, text] : amounts)
        EXPECT_EQ(cli::FormatBytes(bytes), text);
    EXPECT_EQ(cli::FormatDuration(45), "45 s");
    EXPECT_EQ(cli::FormatDuration(200), "3 min 20 s");
    EXPECT_EQ(cli::FormatDuration(7500), "2 h 5 min");
}

}  // namespace
}  // namespace wirehub::test
