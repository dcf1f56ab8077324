#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vek/pplx.h>
#include <wirehub/http_feature_flags.h>

#include "curl_test.h"
#include "support/dnsmasq.h"
#include "support/failing_new.h"
#include "support/network_namespace.h"
#include "support/nginx.h"
#include "vek/sync/event.h"

namespace wirehub::test {
namespace {

using testing::ElementsAre;

const AddressList kLoopback{vek::network::IpAddress::FromIpv4(0x7f000001)};

/// Knows "known.test", and in its asynchronous form never answers for "slow.test".
struct DnsClient final : vek::Implements<IHostResolver2, IAsyncDnsClient, IAsyncSystemResolver, ICustomDnsResolver> {
    vek::result_t Resolve(const vek::string_t&, vek::vector_t<vek::string_t>&) override { return vek::kNotImplemented; }

    vek::result_t Resolve(const vek::string_t& name, vek::vector_t<vek::string_t>& addresses, std::uint32_t) override {
        asked.emplace_back(name);
        addresses = {"127.0.0.1", "::1"};
        return name == "known.test" ? vek::kOk : vek::kNotFound;
    }

    vek::result_t ResolveDomainName(vek::string_view_t name, std::uint32_t, AddressList& addresses) override {
        addresses = kLoopback;
        return name == "custom.test" ? vek::kOk : vek::kFalse;
    }

    pplx::task<AddressList> ResolveAsync(const AsyncResolveRequest& request) override {
        asked.push_back("async " + std::string(request.host));
        if (request.host != "slow.test")
            return pplx::task_from_result(request.host == "known.test" ? kLoopback : AddressList());
        token = request.cancellation;
        waiting.Set();
        return pplx::task<AddressList>(slow);
    }

    std::vector<std::string> asked;
    pplx::task_completion_event<AddressList> slow;
    vek::CancellationToken token;
    vek::Event waiting;
};

/// The system's resolver knows "system.test".
struct Network {
    NetworkNamespace network;
    Dnsmasq systemDns{network, {"--host-record=system.test,127.0.0.1"}};
};

class Names : protected Network, public CurlTest {
protected:
    Names() {
        host.Locator()->Register<IHostResolver2>(dns);
        config.dnsResolverSelector = DnsResolverSelector::kObtainedFromServiceLocator;
    }

    vek::result_t FetchFrom(const std::string& name) { return Fetch(LocalUrl(server.Port(), "http://" + name)).result; }

    const vek::objptr_t<DnsClient> dns = vek::MakeObject<DnsClient>();
    const HttpServer server{Echo};
};

TEST_F(Names, TheClientsResolverComesFirstThenTheHostsThenTheSystems) {
    config.dnsResolver = dns.get();
    config.connectionIdleTimeout = 0;
    for (const char* name : {"custom.test", "known.test", "system.test", "system.test"})
        EXPECT_OK(FetchFrom(name)) << name;
    EXPECT_RESULT(FetchFrom("unknown.test"), kCouldntResolveHost);
    EXPECT_THAT(dns->asked, ElementsAre("known.test", "system.test", "unknown.test"));

    config.dnsResolver = nullptr;
    config.dnsResolverSelector = DnsResolverSelector::kUseOnlySystemDnsResolver;
    NewClient();
    EXPECT_OK(FetchFrom("system.test"));
    EXPECT_RESULT(FetchFrom("known.test"), kCouldntResolveHost);
}

TEST_F(Names, WithoutTheFallbackOnlyTheHostsAnswersAndIpv6LiteralsCount) {
    const std::uint16_t port = FreePort();
    const Nginx nginx({.directives = "listen [::1]:" + std::to_string(port) + ";"});
    config.flags = http_client_flags::kDisableFallbackToSystemDnsResolver;
    for (const char* asynchronous : {"false", "true"}) {
        host.Flags().Set(features::kUseAsyncDnsClientForCurlHttpClient, asynchronous);
        config.proxySettings.reset();
        NewClient();
        EXPECT_OK(FetchFrom("known.test"));
        EXPECT_RESULT(FetchFrom("system.test"), kCouldntResolveHost);
        EXPECT_OK(Fetch(LocalUrl(port, "http://[::1]")).result);

        config.proxySettings = {u"known.test", server.Port()};
        NewClient();
        EXPECT_OK(FetchFrom("anywhere.test"));
        config.proxySettings->address = u"system.test";
        NewClient();
        EXPECT_RESULT(FetchFrom("anywhere.test"), kCouldntResolveProxy);
    }
    EXPECT_EQ(dns->asked.back(), "async system.test");
}

// Whichever allocation of the cancellation fails, the lookup is cancelled and the request ends.
TEST_F(Names, ACancellationDoesNotWaitForTheLookup) {
    host.Flags().Set(features::kUseAsyncDnsClientForCurlHttpClient, "true");
    EXPECT_OK(FetchFrom("system.test"));
    bool failed = true;
    for (std::size_t successes = 0; failed; ++successes) {
        SCOPED_TRACE(successes);
        dns->waiting.Reset();
        const auto call = Start("http://slow.test/");
        ASSERT_OK(dns->waiting.Wait(kPatienceMs));
        FailNewAfter(successes);
        call->handle->Cancel();
        failed = !FailNewAfter(SIZE_MAX);
        EXPECT_TRUE(dns->token.IsCancellationRequested());
        const vek::result_t ended = call->handle->TimedWait(kPatienceMs);
        EXPECT_OK(ended);
        if (vek::Failed(ended))
            break;
        EXPECT_RESULT(call->Wait().result, vek::kOperationCancelled);
    }
    dns->slow.set(kLoopback);
}

/// A name server on 127.0.0.1 that lets the first lookup of "flaky.test" fail, and answers every other question,
/// later ones for that name too, with 127.0.0.1 alone. One lookup asks all its questions from one socket.
class FlakyNameServer {
public:
    enum class Failure { kAtOnce, kBySilence };

    explicit FlakyNameServer(Failure failure) : m_failure(failure), m_socket(::socket(AF_INET, SOCK_DGRAM, 0)) {
        const sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(53), .sin_addr = {htonl(INADDR_LOOPBACK)}};
        VEK_CHECK(::bind(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0, "bind");
        m_thread = std::thread([this] { Serve(); });
    }
    FlakyNameServer(const FlakyNameServer&) = delete;
    FlakyNameServer& operator=(const FlakyNameServer&) = delete;
    ~FlakyNameServer() {
        ::shutdown(m_socket, SHUT_RDWR);
        m_thread.join();
        ::close(m_socket);
    }

private:
    static constexpr std::string_view kFlakyName = "\5flaky\4test";  ///< As a question spells it.
    static constexpr std::uint16_t kServerFailure = 2;
    static constexpr std::uint16_t kTypeA = 1;

    void Serve() {
        std::array<unsigned char, 512> question{};
        std::optional<sockaddr_in> failing;
        for (;;) {
            sockaddr_in peer{};
            socklen_t peerSize = sizeof peer;
            const ssize_t size = ::recvfrom(m_socket, question.data(), question.size(), 0,
                                            reinterpret_cast<sockaddr*>(&peer), &peerSize);
            if (size <= 0)
                return;
            const std::string_view text(reinterpret_cast<const char*>(question.data()), size);
            if (!failing && text.find(kFlakyName) != text.npos)
                failing = peer;
            const bool fails = failing && failing->sin_port == peer.sin_port;
            if (fails && m_failure == Failure::kBySilence)
                continue;
            const std::string reply = Reply(text, fails ? kServerFailure : 0);
            if (!reply.empty())
                ::sendto(m_socket, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&peer), peerSize);
        }
    }

    /// The question as it came, with the answer when it asks for an IPv4 address and `code` is 0; empty when it is cut.
    static std::string Reply(std::string_view question, std::uint16_t code) {
        constexpr std::size_t kHeaderSize = 12;
        std::size_t end = kHeaderSize;
        while (end < question.size() && question[end] != 0)
            end += static_cast<unsigned char>(question[end]) + 1;
        end += 5;  // The root label, the type and the class.
        if (end > question.size())
            return {};
        const auto type = static_cast<std::uint16_t>(static_cast<unsigned char>(question[end - 4]) << 8 |
                                                     static_cast<unsigned char>(question[end - 3]));
        const bool answers = code == 0 && type == kTypeA;
        std::string reply(question.substr(0, end));
        reply[2] = '\x81';                          // An answer to a question that asked for recursion;
        reply[3] = static_cast<char>(0x80 | code);  // recursion available, and the code.
        reply.replace(6, 6, {0, answers ? '\x01' : '\0', 0, 0, 0, 0});
        if (answers)  // The question's name, A, IN, a minute, 127.0.0.1.
            reply += std::string{'\xc0', '\x0c', 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 127, 0, 0, 1};
        return reply;
    }

    const Failure m_failure;
    const int m_socket;
    std::thread m_thread;
};

/// The system gives up on a server that is silent after a second.
struct FlakyNetwork {
    explicit FlakyNetwork(FlakyNameServer::Failure failure) : nameServer(failure) {
        network.UseLocalNameServer("options timeout:1 attempts:1");
    }

    NetworkNamespace network;
    FlakyNameServer nameServer;
};

struct FailedLookup {
    const char* name;
    FlakyNameServer::Failure failure;
    std::uint32_t connectTimeoutMs;
    vek::result_t result;

    friend void PrintTo(const FailedLookup& lookup, std::ostream* out) { *out << lookup.name; }
};

class FailedLookups : protected FlakyNetwork, public testing::WithParamInterface<FailedLookup>, public CurlTest {
protected:
    FailedLookups() : FlakyNetwork(GetParam().failure) {
        config.dnsResolverSelector = DnsResolverSelector::kUseOnlySystemDnsResolver;
        options.connectTimeoutMs = GetParam().connectTimeoutMs;
    }

    const HttpServer server{Echo};
};

// When the system's servers did not answer, libcurl asks them again, with the time that is left; unless they took
// longer than that, when asking again would only wait for the deadline.
TEST_P(FailedLookups, AskAgainThroughLibcurlWhenTheTimeLeftAllowsIt) {
    EXPECT_RESULT(Fetch(LocalUrl(server.Port(), "http://flaky.test")).result, GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(, FailedLookups,
                         testing::Values(FailedLookup{"AtOnce", FlakyNameServer::Failure::kAtOnce, 1500, vek::kOk},
                                         FailedLookup{"BySilenceWithTimeLeft", FlakyNameServer::Failure::kBySilence,
                                                      5000, vek::kOk},
                                         FailedLookup{"BySilenceWithLessTimeLeft", FlakyNameServer::Failure::kBySilence,
                                                      1500, kCouldntResolveHost}),
                         [](const auto& lookup) { return std::string(lookup.param.name); });

bool IsModuleLoaded() {
    return ReadFile("/proc/self/maps").find("libwirehub.so") != std::string::npos;
}

/// A fixture that a test can end before it ends itself.
struct AbandonedLookup final : Names {
    void TestBody() override {
        systemDns.Pause();
        const auto call = Start("http://system.test/");
        EXPECT_TRUE(host.Traces().WaitFor(" Registered"));
        call->handle->Cancel();
        EXPECT_RESULT(call->Wait().result, vek::kOperationCancelled);
        client.reset();
        factory.reset();
        EXPECT_TRUE(host.Traces().Contains("Module has been pinned for the "));
    }
};

TEST(AbandonedResolver, KeepsTheModuleLoadedForAWhile) {
    AbandonedLookup().TestBody();
    EXPECT_TRUE(IsModuleLoaded());
    EXPECT_TRUE(Eventually([] { return !IsModuleLoaded(); }));
}

TEST(AbandonedResolver, LetsTheProcessExit) {
    AbandonedLookup().TestBody();
}

}  // namespace
}  // namespace wirehub::test
