#pragma once

#include <vek/memory_cryptor.h>
#include <wirehub/proxy_settings.h>

#include "vek/error/check.h"

// What the provider and both HTTP stacks do alike with proxy records. No trace shows a user name or a password.

namespace wirehub {

/// Whether the plain user name, or what the encrypted one decrypts to, is not empty. The cryptor may be null.
inline bool HasProxyUserName(vek::IMemoryCryptor* cryptor, const ProxyCredentials& credentials) {
    if (!credentials.userName.empty())
        return true;
    if (!cryptor || credentials.encryptedUserName.empty())
        return false;
    vek::CompactString16 userName;
    VEK_CHECK_RESULT(cryptor->Decrypt(userName, credentials.encryptedUserName));
    return !userName.empty();
}

inline vek::trace::Stream& operator<<(vek::trace::Stream& stream, const ProxyCredentials& credentials) noexcept {
    constexpr const char* kKindNames[] = {"auto", "basic", "ntlm", "negotiate"};
    if (const auto kind = static_cast<std::uint32_t>(credentials.kind); kind < std::size(kKindNames))
        stream << kKindNames[kind];
    else
        stream << "unk (" << kind << ')';
    return stream << " auth" << (credentials.userName.empty() ? ", no plain creds" : ", creds")
                  << (credentials.encryptedUserName.empty() ? ", no encrypted creds" : ", encrypted creds");
}

inline vek::trace::Stream& operator<<(vek::trace::Stream& stream, const ProxySettings& proxy) noexcept {
    if (proxy.type != proxy_type::HTTP)
        stream << "unknown type: " << proxy.type << ", ";
    if (proxy.address.empty())
        stream << "direct ";
    else
        stream << '\'' << proxy.address << ':' << proxy.port << "', ";
    return stream << proxy.credentials;
}

inline vek::trace::Stream& operator<<(vek::trace::Stream& stream, const ProxyList& proxies) noexcept {
    stream << '{';
    for (const ProxySettings& proxy : proxies)
        stream << (&proxy == proxies.data() ? " " : "; ") << proxy;
    return stream << " }";
}

}  // namespace wirehub
