/*
 * Checks the module as a shared library: the symbols it exports, what loading and unloading leave
 * in the process, and how its entry points answer for unknown classes, held factories and failed
 * creation. Mappings and threads are read from /proc, while CanUnload tells whether something of
 * the module is still alive.
 */
#include <wirehub/dns_resolver.h>
#include <wirehub/wlan_info.h>

#include <iterator>

#include "support/process.h"
#include "support/test_host.h"

namespace wirehub::test {
namespace {

constexpr vek::clsid_t kUnknownClass = 0x12345678;

bool IsMapped() {
    return ReadFile("/proc/self/maps").find("libwirehub.so") != std::string::npos;
}

// The directory has one entry for each thread of the process.
std::ptrdiff_t CountThreads() {
    return std::distance(std::filesystem::directory_iterator("/proc/self/task"), {});
}

TEST(Module, ExportsExactlyThreeSymbols) {
    // nm sorts by name, so the expected text is alphabetical, and one more export would break the
    // match.
    const auto symbols = RunProgram({"nm", "-D", "--defined-only", "--just-symbols", host::DefaultModulePath()});
    EXPECT_EQ(symbols.output, "vekCanUnloadModule\nvekCreateObject\nvekGetObjectFactory\n");
}

TEST(Module, LoadsWithoutThreadsAndUnloadsCompletely) {
    // Taken before loading, since the process may already have threads of its own.
    const auto threads = CountThreads();
    for (int round = 0; round < 2; ++round) {
        {
            const host::LoadedModule module(host::DefaultModulePath());
            EXPECT_TRUE(IsMapped());
            EXPECT_EQ(CountThreads(), threads);
        }
        EXPECT_FALSE(IsMapped());
    }
}

TEST(Module, EachExportHasItsOwnAnswerForAnUnknownClass) {
    const TestHost host;
    // Deliberately neither null nor a real object, and never followed: it shows that a failed call
    // sets the pointer to null.
    auto* factory = reinterpret_cast<vek::IObjectFactory*>(1);
    EXPECT_RESULT(host.Module().GetObjectFactory(host.Locator(), kUnknownClass, &factory), vek::kNotImplemented);
    EXPECT_EQ(factory, nullptr);

    vek::objptr_t<vek::IObject> object;
    EXPECT_RESULT(host.Module().CreateObject(kUnknownClass, {.locator = host.Locator()}, object.put()),
                  vek::kClassNotFound);
}

TEST(Module, HeldFactoriesKeepItLoadedButTheStaticOneDoesNot) {
    const TestHost host;
    vek::objptr_t<vek::IObjectFactory> first, second, counted;
    ASSERT_OK(host.Module().GetObjectFactory(host.Locator(), dns::kCachingResolverClassId, first.put()));
    ASSERT_OK(host.Module().GetObjectFactory(host.Locator(), dns::kCachingResolverClassId, second.put()));
    // Both calls give the same object, and holding it twice still lets the module unload.
    EXPECT_EQ(first, second);
    EXPECT_TRUE(host.Module().CanUnload());

    ASSERT_OK(host.Module().GetObjectFactory(host.Locator(), dns::kDnsCacheClassId, counted.put()));
    EXPECT_FALSE(host.Module().CanUnload());
    // Dropped before the last check, because this factory counts as a living object for as long as
    // it is held.
    counted.reset();
    EXPECT_TRUE(host.Module().CanUnload());
}

TEST(Module, FailedCreationIsConvertedAndLeavesNothingAlive) {
    const TestHost host;
    // Takes the tracer away, which makes creating the parser fail; the failure has to arrive as a
    // result code with nothing in the out pointer.
    host.Locator()->Register<vek::ITracer>(nullptr);
    vek::objptr_t<vek::IObject> parser;
    EXPECT_RESULT(host.Module().CreateObject(kWiFiBeaconParserClassId, {.locator = host.Locator()}, parser.put()),
                  vek::kInterfaceNotSupported);
    EXPECT_FALSE(parser);
    EXPECT_TRUE(host.Module().CanUnload());
}

}  // namespace
}  // namespace wirehub::test
