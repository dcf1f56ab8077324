// The command line's grammar. Each command is a record of options and a function that runs it, in a file of its own,
// so that this is the only unit to compile the parser.

#include <CLI/CLI.hpp>
#include <iostream>

#include "cli/netinfo.h"
#include "cli/normalize.h"
#include "cli/proxy.h"
#include "cli/resolve.h"
#include "vek/error/exception.h"
#include "vek/text/utf.h"

namespace wirehub::cli {
namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

void AddProxy(CLI::App& app, bool& succeeded) {
    const auto options = std::make_shared<ProxyCommand>();
    CLI::App* command = app.add_subcommand("proxy", "Show the proxies for a URL, one a line");
    command->add_option("--pac", options->pacUrl, "The PAC script to ask (default: the environment's settings)")
        ->type_name("URL");
    command->add_option("URL", options->url, "The target")->required();
    command->callback([options, &succeeded] { succeeded = RunProxy(*options); });
}

void AddResolve(CLI::App& app) {
    CLI::App* command = app.add_subcommand("resolve", "Print the addresses of a name, or the names of an address");
    const CLI::Option* subject = command->add_option("NAME|ADDRESS")->required();
    command->callback([subject] { RunResolve(subject->as<std::string>()); });
}

void AddNormalize(CLI::App& app, bool& succeeded) {
    using enum url_normalizer::UrlForm;
    const std::map<std::string, url_normalizer::UrlForm> forms = {
        {"technical", kTechnical}, {"friendly", kUserFriendly}, {"plain", kPlain}};
    CLI::App* command = app.add_subcommand("normalize", "Normalise the URLs of the standard input, one a line");
    const CLI::Option* form =
        command->add_option("--form", "The form to print")->check(CLI::IsMember(forms))->default_str("technical");
    command->callback([forms, form, &succeeded] { succeeded = RunNormalize(forms.at(form->as<std::string>())); });
}

int Run(int argc, char** argv) {
    CLI::App app("Shows the wirehub networking module at work, through the reference host.", "wirehub");
    app.require_subcommand(1);

    bool succeeded = true;
    AddProxy(app, succeeded);
    AddResolve(app);
    AddNormalize(app, succeeded);
    app.add_subcommand("netinfo", "Show the connectivity, the interfaces and the Wi-Fi networks")->callback(RunNetinfo);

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
