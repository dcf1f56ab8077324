#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/http_client_fixture.h"
#include "support/network_namespace.h"

namespace wirehub::test {
namespace {

using Clock = std::chrono::steady_clock;

/// A name server on 127.0.0.1 that takes every question and answers none: the system's resolver then asks again and
/// again, for 10 s.
class SilentNameServer {
public:
    SilentNameServer() : m_socket(::socket(AF_INET, SOCK_DGRAM, 0)) {
        sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(53), .sin_addr = {htonl(INADDR_LOOPBACK)}};
        EXPECT_EQ(::bind(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    }
    SilentNameServer(const SilentNameServer&) = delete;
    SilentNameServer& operator=(const SilentNameServer&) = delete;
    ~SilentNameServer() { ::close(m_socket); }

private:
    const int m_socket;
};

struct SilentNetwork {
    SilentNetwork() { network.UseLocalNameServer(); }

    NetworkNamespace network;
    SilentNameServer nameServer;
};

class SilentDns : protected SilentNetwork, public BothStacksTest {
protected:
    SilentDns() { options.connectTimeoutMs = options.requestTimeoutMs = 1000; }
};

// Each lookup waits no longer than its request's time-out, and for nobody else's: the system's lookups all take 10 s.
// The module's own system lookups are those of a client without the host's DNS client.
TEST_P(SilentDns, ALookupEndsAtItsRequestsTimeOutAndHoldsUpNobody) {
    config.dnsResolverSelector = DnsResolverSelector::kUseOnlySystemDnsResolver;
    const auto start = Clock::now();
    std::vector<vek::objptr_t<Call>> calls;
    for (const char* name : {"one.test", "two.test", "three.test", "one.test"})
        calls.push_back(Start("http://" + std::string(name) + "/"));
    for (const auto& call : calls)
        EXPECT_RESULT(call->Wait().result, vek::kOperationTimeout);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(6));

    // Releasing what made the requests waits for none of the system's lookups.
    const auto released = Clock::now();
    calls.clear();
    client = nullptr;
    factory = nullptr;
    EXPECT_LT(Clock::now() - released, std::chrono::seconds(4));
}

WIREHUB_ON_BOTH_STACKS(SilentDns);

}  // namespace
}  // namespace wirehub::test
