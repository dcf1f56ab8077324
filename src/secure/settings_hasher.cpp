#include "secure/settings_hasher.h"

#include <openssl/err.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <boost/endian/conversion.hpp>

#include "vek/error/check.h"
#include "vek/object/services.h"

namespace wirehub::secure {
namespace {

using namespace vek::remoting;

constexpr int kKeySize = 32;

void CheckOpenSsl(int outcome, const char* field = nullptr,
                  vek::SourceLocation where = vek::SourceLocation::current()) {
    if (outcome == 1)
        return;
    vek::exception error(field ? "OpenSSL error while field hashing" : "OpenSSL error", where);
    if (field)
        error.AddProperty("Field name", vek::string_t(field));
    error.AddProperty("OpenSSL error code", std::uint64_t{ERR_get_error()});
    throw error;
}

vek::bytes_t GenerateHasherKey(vek::IMemoryCryptor& cryptor) {
    vek::SecretBytes key(kKeySize);
    CheckOpenSsl(RAND_bytes(key.data(), kKeySize));
    vek::bytes_t encrypted;
    VEK_CHECK_RESULT(cryptor.Encrypt(encrypted, key));
    return encrypted;
}

/// One fingerprint in the making. The fields run into each other; their names only label a failure.
class FieldHash {
public:
    FieldHash(vek::IMemoryCryptor& cryptor, vek::bytes_view_t encryptedKey) : m_cryptor(cryptor) {
        VEK_CHECK(m_context);
        vek::SecretBytes key;
        VEK_CHECK_RESULT(m_cryptor.DecryptBytes(key, encryptedKey));
        CheckOpenSsl(HMAC_Init_ex(m_context.get(), key.data(), static_cast<int>(key.size()), EVP_sha256(), nullptr));
    }

    void Add(const char* field, vek::bytes_view_t bytes) {
        if (!bytes.empty())
            CheckOpenSsl(HMAC_Update(m_context.get(), bytes.data(), bytes.size()), field);
    }

    void AddNumber(const char* field, std::integral auto number) {
        boost::endian::native_to_little_inplace(number);
        Add(field, {reinterpret_cast<const std::uint8_t*>(&number), sizeof(number)});
    }

    void AddSecret(const char* field, vek::bytes_view_t encrypted) {
        vek::SecretBytes plain;
        if (!encrypted.empty())
            VEK_CHECK_RESULT(m_cryptor.DecryptBytes(plain, encrypted), field);
        Add(field, plain);
    }

    void AddSecretText(const char* field, vek::bytes_view_t encrypted) {
        vek::CompactString16 plain;
        if (!encrypted.empty())
            VEK_CHECK_RESULT(m_cryptor.Decrypt(plain, encrypted), field);
        Add(field, vek::AsBytes(plain));
    }

    SettingsHash Finish() {
        SettingsHash hash;
        CheckOpenSsl(HMAC_Final(m_context.get(), hash.data(), nullptr));
        return hash;
    }

private:
    vek::IMemoryCryptor& m_cryptor;
    const platform::UniqueHandle<HMAC_CTX, HMAC_CTX_free> m_context{HMAC_CTX_new()};
};

void HashSettingsFields(FieldHash& hash, const TlsSecuritySettings& settings) {
    hash.AddNumber("maxChainDepth", settings.maxChainDepth);
    hash.AddNumber("ciphers", static_cast<std::uint64_t>(settings.ciphers));
    for (const vek::bytes_t& certificate : settings.rootCertificates)
        hash.Add("rootCertificates", certificate);
    for (const vek::bytes_t& certificate : settings.certificateChain)
        hash.Add("certificateChain", certificate);
    hash.Add("privateKey", settings.privateKey);
}

void HashSettingsFields(FieldHash& hash, const TlsPskSecuritySettings& settings) {
    hash.AddNumber("cipherSuite",
                   static_cast<std::uint16_t>(settings.cipherSuite.high << 8 | settings.cipherSuite.low));
    hash.AddSecret("identify", settings.identify);
    hash.AddSecret("key", settings.key);
}

void HashSettingsFields(FieldHash& hash, const SspiSecuritySettings& settings) {
    hash.AddNumber("package", static_cast<std::uint8_t>(settings.package));
    hash.Add("targetName", vek::AsBytes(settings.targetName));
    if (settings.credentials) {
        hash.AddSecretText("userName", settings.credentials->userName);
        hash.AddSecretText("password", settings.credentials->password);
    }
}

}  // namespace

SecureSettingsHasher::SecureSettingsHasher(vek::IServiceLocator* locator)
    : m_cryptor(vek::objclient::GetInterface<vek::IMemoryCryptor>(locator)), m_key(GenerateHasherKey(*m_cryptor)) {}

SettingsHash SecureSettingsHasher::Hash(const vek::RecordRef& settings) {
    if (settings.serid == 0)
        return {};
    FieldHash hash(*m_cryptor, m_key);
    if (const auto* tls = settings.As<TlsSecuritySettings>())
        HashSettingsFields(hash, *tls);
    else if (const auto* psk = settings.As<TlsPskSecuritySettings>())
        HashSettingsFields(hash, *psk);
    else if (const auto* sspi = settings.As<SspiSecuritySettings>())
        HashSettingsFields(hash, *sspi);
    return hash.Finish();
}

}  // namespace wirehub::secure
