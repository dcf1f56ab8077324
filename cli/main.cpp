// The command line's grammar. Each command is a record of options and a function that runs it, in a file of its own,
// so that this is the only unit to compile the parser.

#include <CLI/CLI.hpp>
#include <csignal>
#include <iostream>

#include "cli/fetch.h"
#include "cli/netinfo.h"
#include "cli/normalize.h"
#include "cli/proxy.h"
#include "cli/resolve.h"
#include "host/proxy_services.h"
#include "vek/error/exception.h"
#include "vek/network/url.h"
#include "vek/text/ascii.h"
#include "vek/text/utf.h"

namespace wirehub::cli {
namespace {

// A command that ran but reported false, threw, or lost its output ends with kExitFailure;
// kExitUsage is for a command line that the parser or a command's own option checks refuse.
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

/// A password on the command line is there for every user of the machine to read.
std::string WithoutPassword(const std::string& url) {
    try {
        const vek::network::UrlComponents parts = vek::network::ParseUrl(url);
        return parts.password.empty() && !parts.emptyPassword
                   ? ""
                   : "holds a password, which comes only from the environment or a prompt";
    } catch (const vek::network::UrlSyntaxError&) {
        return "";  // The client says what it cannot read.
    }
}

/// The words of an option that takes one of a few, each standing for a value.
template <class Value>
using Choices = std::map<std::string, Value>;

/// An option that takes one of a few words. The choices are a table that outlives the command: the option's function
/// then holds two references, which it keeps without allocating.
template <class Value, class Target>
CLI::Option* AddChoice(CLI::App& command, const std::string& name, Target& target, const Choices<Value>& choices,
                       const std::string& help) {
    // at() finds the word, because the IsMember check below refuses unknown words before this
    // function runs. A target whose option is not given keeps the value it had.
    const auto choose = [&target, &choices](const std::string& word) { target = choices.at(word); };
    return command.add_option_function<std::string>(name, choose, help)->check(CLI::IsMember(choices))->type_name("");
}

void AddClientOptions(CLI::App& command, FetchCommand& fetch) {
    // Static, because the option keeps a reference to the table and reads it during parsing, after
    // this function has returned.
    static const Choices<HttpStack> kStacks = {{"engine", HttpStack::kEngine}, {"curl", HttpStack::kCurl}};
    AddChoice(command, "--stack", fetch.stack, kStacks, "The HTTP stack (default: engine)");
    command.add_flag("--http2", fetch.http2, "Offer HTTP/2");
    command.add_option("--cacert", fetch.caFile, "The only roots to trust (default: the system's bundle)")
        ->type_name("PEM")
        ->check(CLI::ExistingFile.description(""));
    command.add_flag("--revocation", fetch.revocation, "Check certificates by stapling, OCSP and CRL");
    command.add_option("--data-dir", fetch.dataDir, "The revocation cache (default: ~/.cache/wirehub)")
        ->type_name("DIR");
    // Runs the host's own parser for its exception alone and drops the result, so that a malformed
    // proxy is a usage error before the command starts.
    const auto isProxy = [](const std::string& text) {
        try {
            host::ParseFixedProxy(text);
            return "";
        } catch (const std::exception&) {
            return "expected HOST:PORT";
        }
    };
    auto* proxy = command.add_option("--proxy", fetch.proxy, "The proxy (default: the environment's settings)")
                      ->type_name("HOST:PORT")
                      ->check(isProxy);
    // The exclusion works both ways: --proxy and --pac together are refused in either order.
    command.add_option("--pac", fetch.pacUrl, "The PAC script that chooses the proxy")
        ->type_name("URL")
        ->check(WithoutPassword)
        ->excludes(proxy);
    command.add_option("--proxy-user", fetch.proxyUser, "Log in to the proxy, with WIREHUB_PROXY_PASSWORD or a prompt")
        ->type_name("NAME");
    command.add_option("--trace", fetch.traceLevel, "Trace up to this level: 300 (errors) to 900")->type_name("LEVEL");
}

void AddRequestOptions(CLI::App& command, FetchCommand& fetch) {
    using enum HttpMethod;
    using Login = http_client::AuthorizationKind;
    // A name is a token: no space or separator that a server would take for the end of it.
    const auto hasName = [](const std::string& header) {
        const std::string_view name = std::string_view(header).substr(0, header.find(':'));
        const bool isToken = !name.empty() && std::ranges::all_of(name, [](char c) {
            return vek::text::IsAlpha(c) || vek::text::IsDigit(c) ||
                   std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
        });
        return isToken && name.size() < header.size() ? "" : "expected 'Name: value'";
    };

    static const Choices<HttpMethod> kMethods = {
        {"GET", kGet}, {"POST", kPost}, {"PUT", kPut}, {"DELETE", kDelete}, {"HEAD", kHead}};
    AddChoice(command, "-X", fetch.method, kMethods, "The method (default: GET, or PUT with an upload)");
    // The option may be repeated and collects its values in a list. Without
    // allow_extra_args(false), one -H would also swallow the arguments after it, so that in "-H
    // 'A: b' URL" the URL would be taken for a second header.
    command.add_option("-H", fetch.headers, "Send a header")
        ->type_name("'Name: value'")
        ->allow_extra_args(false)
        ->check(hasName);
    command.add_option("--upload", fetch.uploadFile, "Send a file as the body")
        ->type_name("FILE")
        ->check(CLI::ExistingFile.description(""));
    command.add_flag("--compressed", fetch.compressed, "Ask for gzip or deflate, and decode it");
    command.add_option("--max-redirs", fetch.maxRedirects, "The most redirects to follow (default: 30)")
        ->type_name("N");
    command
        .add_option("--timeout", fetch.timeoutMs,
                    "The most that connecting, the wait for the whole head of the answer and any stall of a body "
                    "may each take (default: 30000 to connect, 60000 for the others)")
        ->type_name("MS");
    command.add_option("--user", fetch.user, "Log in to the server, with WIREHUB_PASSWORD or a prompt")
        ->type_name("NAME");
    // Static for the same reason as the methods above: the option refers to the table when the
    // command line is parsed.
    static const Choices<Login> kLogins = {
        {"basic", Login::kBasic}, {"ntlm", Login::kNtlm}, {"negotiate", Login::kNegotiate}};
    AddChoice(command, "--auth", fetch.auth, kLogins,
              "How to log in (default: basic); ntlm and negotiate without --user log in as the current user");
}

void AddFetch(CLI::App& app, bool& succeeded) {
    // The options write through references into this record, and parsing happens after this
    // function has returned. The copy of the pointer in the callback below keeps the record alive
    // as long as the command.
    const auto fetch = std::make_shared<FetchCommand>();
    CLI::App& command = *app.add_subcommand("fetch", "Request URLs and write their bodies to the standard output");
    command.add_option("URL", fetch->urls, "What to request")->required()->check(WithoutPassword);
    AddClientOptions(command, *fetch);
    AddRequestOptions(command, *fetch);

    // The empty description keeps the check's own label out of the help text, where the type name
    // already stands.
    const auto positive = CLI::PositiveNumber.description("");
    auto* output =
        command.add_option("-o", fetch->outputFile, "Write the body of one URL to a file, if all of it arrives")
            ->type_name("FILE");
    auto* repeat =
        command.add_option("--repeat", fetch->repeat, "Request each URL N times, discard the bodies and time it")
            ->type_name("N")
            ->check(positive)
            ->excludes(output);
    // Without --repeat this is a usage error, and as --repeat excludes -o, --parallel can never be
    // combined with an output file.
    command.add_option("--parallel", fetch->parallel, "Keep P requests in flight")
        ->type_name("P")
        ->check(positive)
        ->needs(repeat);
    // Rules that join two options are checked here, when all values are known, whatever their
    // order on the command line. ValidationError is a ParseError, so Run answers it with
    // kExitUsage, and no request has started by then.
    command.callback([fetch, &succeeded] {
        if (!fetch->outputFile.empty() && fetch->urls.size() > 1)
            throw CLI::ValidationError("-o", "takes one URL");
        if (fetch->auth == http_client::AuthorizationKind::kBasic && fetch->user.empty())
            throw CLI::ValidationError("--auth", "basic needs --user");
        succeeded = RunFetch(*fetch);
    });
}

void AddProxy(CLI::App& app, bool& succeeded) {
    const auto options = std::make_shared<ProxyCommand>();
    CLI::App* command = app.add_subcommand(
        "proxy", "Show the proxies for a URL, one a line; exit with 1 when the PAC script fails and DIRECT stands in");
    command->add_option("--pac", options->pacUrl, "The PAC script to ask (default: the environment's settings)")
        ->type_name("URL")
        ->check(WithoutPassword);
    command->add_option("URL", options->url, "The target")->required();
    command->callback([options, &succeeded] { succeeded = RunProxy(*options); });
}

void AddResolve(CLI::App& app) {
    CLI::App* command = app.add_subcommand("resolve", "Print the addresses of a name, or the names of an address");
    // Bound to no variable: the command owns the option, and the callback reads the text from it
    // after parsing.
    const CLI::Option* subject = command->add_option("NAME|ADDRESS")->required();
    // Has no result to store, so a failure shows in the exit code only if it is thrown or spoils
    // the output.
    command->callback([subject] { RunResolve(subject->as<std::string>()); });
}

void AddNormalize(CLI::App& app, bool& succeeded) {
    using enum url_normalizer::UrlForm;
    // Holds the default that stands when --form is absent. Shared, since both the option and the
    // callback use it after this function returns.
    const auto form = std::make_shared<url_normalizer::UrlForm>(kTechnical);
    CLI::App* command = app.add_subcommand("normalize", "Normalise the URLs of the standard input, one a line");
    static const Choices<url_normalizer::UrlForm> kForms = {
        {"technical", kTechnical}, {"friendly", kUserFriendly}, {"plain", kPlain}};
    AddChoice(*command, "--form", *form, kForms, "The form to print (default: technical)");
    command->callback([form, &succeeded] { succeeded = RunNormalize(*form); });
}

int Run(int argc, char** argv) {
    CLI::App app("Shows the wirehub networking module at work, through the reference host.", "wirehub");
    // Exactly one command must be named, so a single callback at most sets the result below.
    app.require_subcommand(1);

    // Starts as true for the commands that report nothing, resolve and netinfo. The callbacks hold
    // a reference to it, so it must live until parsing is over.
    bool succeeded = true;
    AddFetch(app, succeeded);
    AddProxy(app, succeeded);
    AddResolve(app);
    AddNormalize(app, succeeded);
    app.add_subcommand("netinfo", "Show the connectivity, the interfaces and the Wi-Fi networks")->callback(RunNetinfo);

    try {
        // Also runs the chosen command, from its callback. Exceptions other than ParseError pass
        // through to main.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // Prints the help or the complaint. It gives 0 for a request such as --help; the parser's
        // various error codes all become kExitUsage.
        return app.exit(error) == 0 ? kExitSuccess : kExitUsage;
    }
    // What could not be written is as lost as what could not be fetched.
    const bool written = std::cout.flush() && std::cerr;
    // The command's own result is not enough: buffered output may fail only at the flush above,
    // and then even a successful fetch exits with 1.
    return succeeded && written ? kExitSuccess : kExitFailure;
}

}  // namespace
}  // namespace wirehub::cli

int main(int argc, char** argv) {
    // A reader that goes away, from the standard output, the standard error or a FIFO, fails the write that follows
    // and the command says so; the signal would end it without a word.
    std::signal(SIGPIPE, SIG_IGN);
    // Both handlers print one line and fall through to kExitFailure. The description of a
    // vek::Exception is UTF-16 and must be converted for the narrow stream.
    try {
        return wirehub::cli::Run(argc, argv);
    } catch (const vek::Exception& error) {
        std::cerr << "wirehub: " << vek::text::Utf16ToUtf8(error.GetDescription()) << '\n';
    } catch (const std::exception& error) {
        std::cerr << "wirehub: " << error.what() << '\n';
    }
    return wirehub::cli::kExitFailure;
}
