/*
 * Pins down what a settings hash depends on: the listed variations must all differ, equal settings
 * must repeat their hash, and different records may collide when their bytes line up. The tests
 * send their records through one shared hasher, because two hashers give different hashes even for
 * equal settings.
 */
#include <set>

#include "channel.h"

namespace wirehub::test {
namespace {

using namespace vek::remoting;

class SettingsHasher : public SecureTest {
protected:
    vek::objptr_t<ISecureSettingsHasher> MakeHasher() const {
        vek::objptr_t<ISecureSettingsHasher> made;
        EXPECT_OK(
            vek::TryQueryInterface<ISecureSettingsHasherFactory>(factory.get())->CreateSettingsHasher(made.put()));
        return made;
    }

    SettingsHash Hash(const auto& settings) const { return hasher->Hash(vek::RecordRef::To(settings)); }

    // Needs factory, which the base class has already built when this initializer runs.
    const vek::objptr_t<ISecureSettingsHasher> hasher = MakeHasher();
};

TEST_F(SettingsHasher, EveryFieldCountsAndSecretsCountByTheirValue) {
    const auto all = [&] {
        const auto login = [&](vek::wstring_view_t user, vek::wstring_view_t password) {
            return SspiSecuritySettings{{.credentials = SspiCredentials{Encrypted(user), Encrypted(password)}}};
        };
        return std::set{
            Hash(TlsSecuritySettings{}),
            Hash(TlsSecuritySettings{{.rootCertificates = {{1}}}}),
            Hash(TlsSecuritySettings{{.maxChainDepth = 2}}),
            Hash(TlsSecuritySettings{{.certificateChain = {{2}}}}),
            Hash(TlsSecuritySettings{{.privateKey = {3}}}),
            Hash(TlsSecuritySettings{{.ciphers = TlsCiphers::Strong}}),
            Hash(TlsPskSecuritySettings{}),
            Hash(TlsPskSecuritySettings{{.cipherSuite = {0x13, 0x01}}}),
            Hash(TlsPskSecuritySettings{{.identify = Encrypted("me")}}),
            Hash(TlsPskSecuritySettings{{.key = Encrypted("key")}}),
            Hash(SspiSecuritySettings{}),
            Hash(SspiSecuritySettings{{.package = sspi_package::NTLM}}),
            Hash(SspiSecuritySettings{{.targetName = u"host/a"}}),
            Hash(login(u"alice", u"")),
            Hash(login(u"alice", u"secret")),
        };
    };
    // The set drops duplicates, so a size of 15 means that no two of the 15 records share a hash.
    EXPECT_EQ(all().size(), 15u);
    // Each call of all() encrypts the secrets again, so this compares hashes of separately
    // encrypted copies.
    EXPECT_EQ(all(), all());
}

TEST_F(SettingsHasher, FieldsAreUnseparatedAndTheKeyIsTheObjectsOwn) {
    EXPECT_EQ(Hash(TlsSecuritySettings{{.rootCertificates = {{1}, {2}}}}),
              Hash(TlsSecuritySettings{{.rootCertificates = {{1}}, .certificateChain = {{2}}}}));
    // The UTF-16 unit 0x6113 lies in little-endian memory as 0x13, 0x61, and 0x61 is the letter
    // "a": records of different types can hash alike.
    EXPECT_EQ(Hash(TlsPskSecuritySettings{{{0x13, 0x02}, Encrypted("a")}}),
              Hash(SspiSecuritySettings{{sspi_package::NTLM, u"\x6113"}}));
    EXPECT_EQ(Hash(TlsClientSecurity{.maxChainDepth = 1}), Hash(SspiClientSecurity{}));
    // An empty reference gives the default hash and does not throw.
    EXPECT_EQ(hasher->Hash({}), SettingsHash{});
    EXPECT_NE(Hash(TlsSecuritySettings{}), MakeHasher()->Hash(vek::RecordRef::To(TlsSecuritySettings{})));
    // The key has to be something Encrypted could have made; three plain bytes throw instead of
    // being hashed as they are.
    EXPECT_ANY_THROW(Hash(TlsPskSecuritySettings{{.key = {1, 2, 3}}}));
}

}  // namespace
}  // namespace wirehub::test
