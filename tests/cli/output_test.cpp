#include "support/expect.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace wirehub::test {
namespace {

TEST(CommandOutput, AReaderThatGoesAwayEndsTheCommandWithAFailureNotASignal) {
    TempDir folder;
    std::string urls;
    for (int line = 0; line < 100'000; ++line)
        urls += "http://a.test/" + std::to_string(line) + '\n';
    const std::filesystem::path input = folder.Write("urls", urls);
    // Each reader takes a byte and leaves, while much more than a pipe holds is still to come.
    std::vector<std::string> fetch = {R"("$@" 2>&1 >/dev/null | head -c 1 >/dev/null; exit ${PIPESTATUS[0]})", "fetch",
                                      "--trace", "900"};
    // Refused at once and traced at length, the fetches fill standard error with traces and their result lines.
    fetch.insert(fetch.end(), 20, "http://127.0.0.1:" + std::to_string(FreePort()) + '/');
    const std::vector<std::string> commands[] = {
        {R"("$@" <"$INPUT" | head -c 1 >/dev/null; exit ${PIPESTATUS[0]})", "normalize"},
        fetch,
    };
    for (const std::vector<std::string>& command : commands) {
        std::vector<std::string> arguments = {"bash", "-c", command.front(), "bash", CliProgram()};
        arguments.insert(arguments.end(), command.begin() + 1, command.end());
        EXPECT_EQ(RunProgram(arguments, {.environment = {"no_proxy=*", "INPUT=" + input.string()}}).status, 1)
            << command[1];
    }
}

}  // namespace
}  // namespace wirehub::test
