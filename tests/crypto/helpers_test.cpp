#include <openssl/err.h>

#include "crypto/bio.h"
#include "crypto/certificates.h"
#include "crypto/der.h"
#include "crypto/loader.h"
#include "crypto/trace.h"
#include "support/expect.h"
#include "support/pki.h"
#include "vek/io/memory_io.h"

namespace wirehub::test {
namespace {

using vek::AsBytes;

class CryptoHelpers : public testing::Test {
    const crypto::CryptoSslLoader::Reference m_loader;
};

TEST_F(CryptoHelpers, ParseExactlyOneDerCertificate) {
    const std::string der = Certificate::Root({.commonName = "Root"}).Issue().Der();
    const auto certificate = ssl_helpers::ParseDerCertificate(nullptr, AsBytes(der));
    EXPECT_EQ(vek::trace::ToText(crypto::CertificateNames{certificate.get()}),
              "subj  : '/CN=localhost' issuer: '/CN=Root'");

    for (const std::string& bad : {der + "x", der.substr(0, der.size() - 1), std::string()}) {
        EXPECT_RESULT(ResultOf([&] { ssl_helpers::ParseDerCertificate(nullptr, AsBytes(bad)); }),
                      vek::kInvalidArgument);
        EXPECT_EQ(ERR_peek_error(), 0u);
    }
}

TEST_F(CryptoHelpers, ReadEveryPemCertificateAndLeaveNoErrorQueued) {
    const Certificate leaf = Certificate::Root().IssueCa().Issue();
    crypto::SharedCertificates certificates;
    ssl_helpers::ReadPemCertificates(nullptr, AsBytes("text\n" + leaf.ChainPem()), certificates);
    ASSERT_EQ(certificates.size(), 2u);
    EXPECT_EQ(X509_cmp(certificates[1].get(), leaf.Issuer().Native()), 0);
    EXPECT_EQ(ERR_peek_error(), 0u);

    EXPECT_RESULT(ResultOf([&] { ssl_helpers::ReadPemCertificates(nullptr, AsBytes("text"), certificates); }),
                  vek::kInvalidArgument);
}

TEST_F(CryptoHelpers, ABioCarriesACrlThroughAStream) {
    const Certificate root = Certificate::Root();
    const Certificate revoked = root.Issue();
    const std::string der = root.MakeCrl({.revoked = {revoked}});
    const crypto::IoBioMethod method = crypto::CreateIoBioMethod();
    const crypto::BioPtr bio = crypto::MakeBioFromIo(method, vek::MakeObject<vek::MemoryIo>().get());

    ASSERT_EQ(BIO_write(bio.get(), der.data(), der.size()), std::ssize(der));
    EXPECT_EQ(BIO_reset(bio.get()), 1);
    EXPECT_EQ(BIO_eof(bio.get()), 0);
    const crypto::X509CrlPtr crl(d2i_X509_CRL_bio(bio.get(), nullptr));
    EXPECT_EQ(BIO_eof(bio.get()), 1);

    ASSERT_TRUE(crl);
    X509_REVOKED* entry = nullptr;
    EXPECT_EQ(X509_CRL_verify(crl.get(), root.Key()), 1);
    EXPECT_EQ(X509_CRL_get0_by_cert(crl.get(), &entry, revoked.Native()), 1);
}

}  // namespace
}  // namespace wirehub::test
