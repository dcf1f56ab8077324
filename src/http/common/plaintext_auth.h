#pragma once

#include <vek/memory_cryptor.h>
#include <vek/tracer.h>
#include <wirehub/proxy_settings.h>

namespace wirehub::http {

struct PlaintextAuth {
    vek::CompactString16 userName;
    vek::CompactString16 password;
};

/// The encrypted copy of the credentials, decrypted; without that copy or without a cryptor, the plain one.
PlaintextAuth GetPlaintextAuth(vek::ITracer* tracer, vek::IMemoryCryptor* cryptor, const ProxyCredentials& credentials);

}  // namespace wirehub::http
