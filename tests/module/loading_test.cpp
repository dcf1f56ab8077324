#include <iterator>

#include "support/process.h"
#include "support/test_host.h"

namespace wirehub::test {
namespace {

constexpr vek::clsid_t kUnknownClass = 0x12345678;

bool IsMapped() {
    return ReadFile("/proc/self/maps").find("libwirehub.so") != std::string::npos;
}

std::ptrdiff_t CountThreads() {
    return std::distance(std::filesystem::directory_iterator("/proc/self/task"), {});
}

TEST(Module, ExportsExactlyThreeSymbols) {
    const auto symbols = RunProgram({"nm", "-D", "--defined-only", "--just-symbols", host::DefaultModulePath()});
    EXPECT_EQ(symbols.output, "vekCanUnloadModule\nvekCreateObject\nvekGetObjectFactory\n");
}

TEST(Module, LoadsWithoutThreadsAndUnloadsCompletely) {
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
    auto* factory = reinterpret_cast<vek::IObjectFactory*>(1);
    EXPECT_RESULT(host.Module().GetObjectFactory(host.Locator(), kUnknownClass, &factory), vek::kNotImplemented);
    EXPECT_EQ(factory, nullptr);

    vek::objptr_t<vek::IObject> object;
    EXPECT_RESULT(host.Module().CreateObject(kUnknownClass, {.locator = host.Locator()}, object.put()),
                  vek::kClassNotFound);
}

}  // namespace
}  // namespace wirehub::test
