#include <openssl/pem.h>
#include <openssl/x509.h>

#include "support/http_client_fixture.h"
#include "support/nginx.h"

namespace wirehub::test {
namespace {

using Extensions = std::map<std::string, std::string>;

// Certificate policies in DER, which OpenSSL takes without a configuration file: 1.2.3.4, 1.2.3.5 and anyPolicy.
constexpr const char* kPolicyA = "DER:30:07:30:05:06:03:2A:03:04";
constexpr const char* kPolicyB = "DER:30:07:30:05:06:03:2A:03:05";
constexpr const char* kAnyPolicy = "DER:30:08:30:06:06:04:55:1D:20:00";

/// The certificate in PEM with the last byte of its signature changed.
std::string WithBrokenSignature(const Certificate& certificate) {
    std::string der = certificate.Der();
    der.back() ^= 0x01;
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
    const std::unique_ptr<X509, decltype(&X509_free)> broken(d2i_X509(nullptr, &bytes, std::ssize(der)), X509_free);
    const std::unique_ptr<BIO, decltype(&BIO_free)> pem(BIO_new(BIO_s_mem()), BIO_free);
    EXPECT_TRUE(broken && PEM_write_bio_X509(pem.get(), broken.get()) == 1);
    char* text = nullptr;
    const long size = BIO_get_mem_data(pem.get(), &text);
    return {text, static_cast<std::size_t>(size)};
}

class ChainRules : public BothStacksTest {
protected:
    vek::result_t FetchFrom(const PemFiles& files) {
        const Nginx nginx({.tls = files});
        return Fetch(nginx.Url()).result;
    }
};

// What RFC 5280 makes of the constraints that authorities put on policies, with its default inputs: any policy is
// acceptable, and none is asked for until the chain asks for one.
TEST_P(ChainRules, PoliciesAreCheckedAsTheirAuthoritiesConstrainThem) {
    const struct {
        const char* name;
        Extensions upper, lower, leaf;
        vek::result_t expected;
    } cases[] = {
        {"no policies", {}, {}, {}, vek::kOk},
        {"policies that nothing requires",
         {{"certificatePolicies", kPolicyA}},
         {},
         {{"certificatePolicies", kPolicyB}},
         vek::kOk},
        {"an explicit policy required of none",
         {{"policyConstraints", "critical,requireExplicitPolicy:0"}},
         {},
         {},
         kInvalidPeerCertificate},
        {"an explicit policy that holds throughout",
         {{"policyConstraints", "critical,requireExplicitPolicy:0"}, {"certificatePolicies", kPolicyA}},
         {{"certificatePolicies", kPolicyA}},
         {{"certificatePolicies", kPolicyA}},
         vek::kOk},
        {"an explicit policy that the leaf lacks",
         {{"policyConstraints", "critical,requireExplicitPolicy:0"}, {"certificatePolicies", kPolicyA}},
         {{"certificatePolicies", kPolicyA}},
         {{"certificatePolicies", kPolicyB}},
         kInvalidPeerCertificate},
        {"a mapping",
         {{"policyConstraints", "critical,requireExplicitPolicy:0"}, {"certificatePolicies", kPolicyA}},
         {{"certificatePolicies", kPolicyA}, {"policyMappings", "critical,1.2.3.4:1.2.3.5"}},
         {{"certificatePolicies", kPolicyB}},
         vek::kOk},
        {"an inhibited mapping",
         {{"policyConstraints", "critical,requireExplicitPolicy:0,inhibitPolicyMapping:0"},
          {"certificatePolicies", kPolicyA}},
         {{"certificatePolicies", kPolicyA}, {"policyMappings", "critical,1.2.3.4:1.2.3.5"}},
         {{"certificatePolicies", kPolicyB}},
         kInvalidPeerCertificate},
        {"an inhibited mapping that no authority makes",
         {{"policyConstraints", "critical,requireExplicitPolicy:0,inhibitPolicyMapping:0"},
          {"certificatePolicies", kPolicyA}},
         {{"certificatePolicies", kPolicyA}},
         {{"certificatePolicies", kPolicyA}},
         vek::kOk},
        {"an inhibited mapping where no explicit policy is required",
         {{"policyConstraints", "critical,inhibitPolicyMapping:0"}, {"certificatePolicies", kPolicyA}},
         {{"certificatePolicies", kPolicyA}, {"policyMappings", "critical,1.2.3.4:1.2.3.5"}},
         {{"certificatePolicies", kPolicyB}},
         vek::kOk},
        {"any policy",
         {{"policyConstraints", "critical,requireExplicitPolicy:0"}, {"certificatePolicies", kAnyPolicy}},
         {{"certificatePolicies", kAnyPolicy}},
         {{"certificatePolicies", kPolicyA}},
         vek::kOk},
        {"an inhibited any policy",
         {{"policyConstraints", "critical,requireExplicitPolicy:0"},
          {"inhibitAnyPolicy", "critical,0"},
          {"certificatePolicies", kAnyPolicy}},
         {{"certificatePolicies", kAnyPolicy}},
         {{"certificatePolicies", kPolicyA}},
         kInvalidPeerCertificate},
    };
    for (const auto& [name, upper, lower, leaf, expected] : cases) {
        Extensions leafExtensions = leaf;
        leafExtensions.emplace("subjectAltName", "DNS:localhost");
        const Certificate server = pki.root.IssueCa({.commonName = "upper", .extensions = upper})
                                       .IssueCa({.commonName = "lower", .extensions = lower})
                                       .Issue({.extensions = leafExtensions});
        EXPECT_RESULT(FetchFrom(server.WriteFiles(pki.folder, "chain")), expected) << name;
    }
}

// OpenSSL's queue then names the signature's padding, which libcurl would report as a failed handshake.
TEST_P(ChainRules, ASignatureThatDoesNotVerifyIsAnInvalidCertificate) {
    const Certificate server = pki.root.Issue();
    const std::string pem = WithBrokenSignature(server);
    const PemFiles files{.certificate = pki.folder.Write("broken.crt", pem),
                         .chain = pki.folder.Write("broken.chain.crt", pem),
                         .key = pki.folder.Write("broken.key", server.KeyPem()),
                         .ca = pki.files.ca};
    EXPECT_RESULT(FetchFrom(files), kInvalidPeerCertificate);
}

WIREHUB_ON_BOTH_STACKS(ChainRules);

}  // namespace
}  // namespace wirehub::test
