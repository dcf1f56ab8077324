// Shows both stacks fetching from a good server and refusing a revoked one. It fails if they do anything else.

#include <iostream>

#include "support/revocation_site.h"

namespace wirehub::demo {
namespace {

/// Shows a command and the line that it ends with. Returns whether its exit status is the expected one.
bool Show(const std::string& stack, const test::RevocationSite& site, const std::string& url, int expectedStatus) {
    const test::TempDir cache;
    const test::ProcessResult run = test::RunCli(
        {"fetch", "--stack", stack, "--revocation", "--cacert", site.CaFile(), "--data-dir", cache.Path(), url});
    std::cout << "  $ wirehub fetch --stack " << stack << " --revocation --cacert root.crt " << url << "\n    "
              << run.errors;
    return run.status == expectedStatus && run.output.empty() == (expectedStatus != 0);
}

bool Run() {
    std::cout << "Starting HTTPS servers and an OCSP responder on loopback, under a throw-away CA.\n";
    const test::RevocationSite site(test::RevocationMethod::kOcsp);
    bool asExpected = true;

    std::cout << "\nA server whose certificate is good:\n";
    for (const char* stack : {"engine", "curl"})
        asExpected &= Show(stack, site, site.Good().Url(), 0);

    std::cout << "\nA server whose certificate has been revoked:\n";
    for (const char* stack : {"engine", "curl"})
        asExpected &= Show(stack, site, site.Revoked().Url(), 1);

    std::cout << (asExpected
                      ? "\nBoth stacks fetched from the first and refused the second. See ./run --help for more.\n"
                      : "\nThat is not what should have happened.\n");
    return asExpected;
}

}  // namespace
}  // namespace wirehub::demo

int main() try { return wirehub::demo::Run() ? 0 : 1; } catch (const std::exception& error) {
    std::cerr << error.what() << '\n';
    return 1;
}
