// The command line's grammar. Each command is a record of options and a function that runs it, in a file of its own,
// so that this is the only unit to compile the parser.

#include <CLI/CLI.hpp>
#include <iostream>

#include "netinfo.h"
#include "cli/proxy.h"
#include "vek/error/exception.h"
#include "vek/text/utf.h"

namespace wirehub::cli {
namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int Run(int argc, char** argv) {
    CLI::App app("Shows the wirehub networking module at work, through the reference host.", "wirehub");
    app.require_subcommand(1);

    bool succeeded = true;

    app.add_subcommand("netinfo", "Show the connectivity, the interfaces and the Wi-Fi networks")->callback(RunNetinfo);
    ProxyCommand proxy;
    CLI::App* proxyGrammar = app.add_subcommand("proxy", "Show the proxies for a URL, one a line");
    proxyGrammar->add_option("--pac", proxy.pacUrl, "The PAC script to ask (default: the environment's settings)")->type_name("URL");
    proxyGrammar->add_option("URL", proxy.url, "The target")->required();
    proxyGrammar->callback([&] { succeeded = RunProxy(proxy); });

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error) == 0 ? kExitSuccess : kExitUsage;
    }
    return succeeded ? kExitSuccess : kExitFailure;
}

}  // namespace
}  // namespace wirehub::cli

int main(int argc, char** argv) {
    try {
        return wirehub::cli::Run(argc, argv);
    } catch (const vek::Exception& error) {
        std::cerr << "wirehub: " << vek::text::Utf16ToUtf8(error.GetDescription()) << '\n';
    } catch (const std::exception& error) {
        std::cerr << "wirehub: " << error.what() << '\n';
    }
    return wirehub::cli::kExitFailure;
}
