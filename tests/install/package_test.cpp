/*
 * Installs the build into a temporary prefix, builds the example project against that prefix
 * alone, and runs the example and the installed program against local nginx servers. The steps
 * depend on each other: the example is configured from the installed files, and the runs need what
 * both builds left in the folder.
 */
#include "support/expect.h"
#include "support/nginx.h"

namespace wirehub::test {
namespace {

void Cmake(std::vector<std::string> arguments) {
    // The program comes first in the list, so callers pass just the arguments.
    arguments.insert(arguments.begin(), CMAKE_PROGRAM);
    const ProcessResult run = RunProgram(arguments);
    EXPECT_EQ(run.status, 0) << run.output << run.errors;
}

TEST(Package, OutsideProjectBuildsTheExampleAndFetches) {
    const TempDir folder;
    const std::string prefix = folder / "prefix";
    Cmake({"--install", BUILD_DIR, "--prefix", prefix});
    Cmake({"-G", "Ninja", "-S", EXAMPLES_DIR, "-B", folder / "example", "-DCMAKE_PREFIX_PATH=" + prefix,
           "-DCMAKE_CXX_FLAGS=" EXAMPLE_FLAGS});
    Cmake({"--build", folder / "example"});

    const TestPki pki;
    const Nginx server({.tls = pki.files});
    server.Publish("hello", "Hello\n");
    // The server's certificate comes from the test PKI, so the example is given that PKI's CA
    // file.
    EXPECT_EQ(RunProgram({folder / "example/get", server.Url("/hello"), pki.files.ca}).output, "No error\nHello\n");
    EXPECT_EQ(RunProgram({prefix + "/bin/wirehub", "normalize"}, {.input = "HOST"}).output, "host\n");

    // The module runs PAC scripts in the program installed beside it.
    const Nginx plain;
    plain.Publish("p.pac", "function FindProxyForURL(url, host) { return 'PROXY ' + host + ':1'; }");
    EXPECT_EQ(RunProgram({prefix + "/bin/wirehub", "proxy", "--pac", plain.Url("/p.pac"), "http://a.test/"}).output,
              "a.test:1\n");
}

}  // namespace
}  // namespace wirehub::test
