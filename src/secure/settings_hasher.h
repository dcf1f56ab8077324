#pragma once

#include <vek/implements.h>
#include <vek/memory_cryptor.h>
#include <vek/service_locator.h>
#include <wirehub/secure_session.h>

#include "crypto/loader.h"

namespace wirehub::secure {

/// HMAC-SHA-256 over the values of a record's fields, under a random key that is kept encrypted and never changes.
class SecureSettingsHasher final : public vek::Implements<ISecureSettingsHasher> {
public:
    explicit SecureSettingsHasher(vek::IServiceLocator* locator);

    SettingsHash Hash(const vek::RecordRef& settings) override;

private:
    const crypto::CryptoSslLoader::Reference m_crypto;
    const vek::objptr_t<vek::IMemoryCryptor> m_cryptor;
    const vek::bytes_t m_key;
};

}  // namespace wirehub::secure
