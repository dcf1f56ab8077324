#include "sspi/context.h"

#include "support/expect.h"
#include "support/kdc.h"
#include "vek/trace/to_text.h"

namespace wirehub::test {
namespace {

using enum sspi::Package;

/// The client's name as the server sees it, or "failed" and the reason.
std::string Authenticate(sspi::Package package, const sspi::Identity* identity, vek::wstring_view_t target) {
    sspi::Credentials outbound, inbound;
    sspi::Check(inbound.AcquireInbound(package), "inbound ");
    sspi::Context client, server;
    vek::bytes_t request, reply;
    sspi::Status status = outbound.AcquireOutbound(package, identity);
    while (!status.Failed()) {
        status = client.Initiate(outbound, target, sspi::Protection::kNone, reply, request);
        if (status.Failed() || request.empty())
            break;
        status = server.Accept(inbound, request, reply);
        if (reply.empty())
            break;
    }
    vek::string_t name;
    if (!status.Failed())
        status = server.GetUserName(name);
    return std::string(status.Failed() ? vek::trace::ToText("failed ", status) : name);
}

TEST(SecurityContext, NamesTargetsAndPasswords) {
    constexpr const char* kByKerberos = "alice@WIREHUB.TEST";
    constexpr const char* kByNtlm = "WIREHUB.TEST\\alice";
    const sspi::Identity split{u"wirehub.test", u"alice", u"wonder-land"};
    const sspi::Identity whole{u"", u"alice@wirehub.test", u"wonder-land"};
    const sspi::Identity bare{u"", u"alice", u"wonder-land"};
    const sspi::Identity wrong{u"WIREHUB.TEST", u"alice", u"wonder"};
    const struct {
        sspi::Package package;
        const sspi::Identity* identity;
        vek::wstring_view_t target;
        const char* expected;
    } cases[] = {
        {kKerberos, &split, u"HTTP/localhost", kByKerberos},
        {kKerberos, &bare, u"host/localhost@WIREHUB.TEST", kByKerberos},
        {kKerberos, nullptr, u"HTTP/127.0.0.1", "bob@WIREHUB.TEST"},
        {kKerberos, &wrong, u"HTTP/localhost", "failed"},
        {kKerberos, &split, u"", "failed"},
        {kNtlm, &split, u"HTTP/localhost", kByNtlm},
        {kNtlm, &whole, u"", kByNtlm},
        {kNtlm, &bare, u"someone", "alice"},
        {kNtlm, nullptr, u"HTTP/localhost", "WIREHUB.TEST\\bob"},
        {kNtlm, &wrong, u"HTTP/localhost", "failed"},
        {kNegotiate, &whole, u"HTTP/localhost", kByKerberos},
        {kNegotiate, nullptr, u"HTTP/localhost", "bob@WIREHUB.TEST"},
        {kNegotiate, &split, u"HTTP/stranger", kByNtlm},
        {kNegotiate, &split, u"", kByNtlm},
        {kNegotiate, &wrong, u"HTTP/localhost", "failed"},
    };
    Kdc kdc({"bob"});
    EXPECT_EQ(Authenticate(kNegotiate, nullptr, u"HTTP/localhost"), kByNtlm);
    EXPECT_THAT(Authenticate(kKerberos, nullptr, u"HTTP/localhost"), testing::StartsWith("failed"));
    kdc.LogIn("bob");
    for (const auto& test : cases) {
        EXPECT_THAT(Authenticate(test.package, test.identity, test.target), testing::StartsWith(test.expected))
            << "case " << &test - cases;
    }
}

}  // namespace
}  // namespace wirehub::test
