#pragma once

#include <vek/memory_cryptor.h>
#include <vek/tracer.h>
#include <wirehub/proxy_settings.h>

namespace wirehub::proxy {

/// Keeps the plain and the encrypted copy of credentials in step. The host's cryptor may be missing.
class CredentialVault {
public:
    CredentialVault(vek::ITracer* tracer, vek::objptr_t<vek::IMemoryCryptor> cryptor)
        : m_tracer(tracer), m_cryptor(std::move(cryptor)) {}

    bool HasCryptor() const noexcept { return static_cast<bool>(m_cryptor); }
    bool HasUserName(const ProxyCredentials& credentials) const;

    /// Whether both hold the same login; the kind takes no part.
    bool CredentialsEqual(const ProxyCredentials& left, const ProxyCredentials& right) const;

    /// Makes whichever copy is missing.
    void SyncSecuredProxySettings(ProxyCredentials& credentials) const;

    /// Leaves the encrypted copy alone, making it first if need be. This and the next two need the cryptor.
    void EncryptAndWipe(ProxyCredentials& credentials) const;
    vek::bytes_t Encrypt(vek::wstring_view_t text) const;
    vek::CompactString16 Decrypt(vek::bytes_view_t encrypted) const;

private:
    void EncryptMissing(ProxyCredentials& credentials) const;

    vek::objptr_t<vek::ITracer> m_tracer;
    vek::objptr_t<vek::IMemoryCryptor> m_cryptor;
};

void WipePlainCredentials(ProxyCredentials& credentials) noexcept;

}  // namespace wirehub::proxy
