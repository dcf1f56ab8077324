#include "proxy/credential_vault.h"

#include "proxy/proxy_records.h"
#include "proxy/trace_tags.h"

namespace wirehub::proxy {

bool CredentialVault::HasUserName(const ProxyCredentials& credentials) const {
    return HasProxyUserName(m_cryptor.get(), credentials);
}

bool CredentialVault::CredentialsEqual(const ProxyCredentials& left, const ProxyCredentials& right) const {
    if (!m_cryptor || (left.encryptedUserName.empty() && right.encryptedUserName.empty()))
        return left.userName == right.userName && left.password == right.password;
    const auto same = [this](const vek::bytes_t& one, const vek::bytes_t& other) {
        return one.empty() || other.empty() ? one == other : m_cryptor->Compare(one, other);
    };
    return same(left.encryptedUserName, right.encryptedUserName) &&
           same(left.encryptedPassword, right.encryptedPassword);
}

void CredentialVault::SyncSecuredProxySettings(ProxyCredentials& credentials) const {
    VEK_TRACE_DEBUG(m_tracer) << kProviderTag << "SyncSecuredProxySettings " << credentials;
    if (!m_cryptor) {
        VEK_TRACE_WARNING(m_tracer) << kProviderTag << "IMemoryCryptor was not provided";
        return;
    }
    if (credentials.password.empty() && !credentials.encryptedPassword.empty()) {
        VEK_TRACE_DEBUG(m_tracer) << kProviderTag << "Decrypt password";
        credentials.password = Decrypt(credentials.encryptedPassword);
    }
    if (credentials.userName.empty() && !credentials.encryptedUserName.empty()) {
        VEK_TRACE_DEBUG(m_tracer) << kProviderTag << "Decrypt userName";
        credentials.userName = vek::wstring_view_t(Decrypt(credentials.encryptedUserName));
    }
    EncryptMissing(credentials);
}

void CredentialVault::EncryptAndWipe(ProxyCredentials& credentials) const {
    EncryptMissing(credentials);
    WipePlainCredentials(credentials);
}

vek::bytes_t CredentialVault::Encrypt(vek::wstring_view_t text) const {
    vek::bytes_t encrypted;
    VEK_CHECK_RESULT(m_cryptor->Encrypt(encrypted, vek::AsBytes(text)));
    return encrypted;
}

vek::CompactString16 CredentialVault::Decrypt(vek::bytes_view_t encrypted) const {
    vek::CompactString16 text;
    VEK_CHECK_RESULT(m_cryptor->Decrypt(text, encrypted));
    text.resize(std::min(text.find(u'\0'), text.size()));
    return text;
}

void CredentialVault::EncryptMissing(ProxyCredentials& credentials) const {
    if (credentials.userName.empty() && credentials.password.empty())
        return;
    if (credentials.encryptedPassword.empty()) {
        VEK_TRACE_DEBUG(m_tracer) << kProviderTag << "Encrypt password";
        credentials.encryptedPassword = Encrypt(credentials.password);
    }
    if (credentials.encryptedUserName.empty()) {
        VEK_TRACE_DEBUG(m_tracer) << kProviderTag << "Encrypt userName";
        credentials.encryptedUserName = Encrypt(credentials.userName);
    }
}

void WipePlainCredentials(ProxyCredentials& credentials) noexcept {
    vek::SecureZero(credentials.userName.data(), credentials.userName.size() * sizeof(char16_t));
    credentials.userName.clear();
    credentials.password.WipeAndFree();
}

}  // namespace wirehub::proxy
