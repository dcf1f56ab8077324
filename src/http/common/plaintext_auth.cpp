#include "http/common/plaintext_auth.h"

#include "vek/error/check.h"

namespace wirehub::http {

PlaintextAuth GetPlaintextAuth(vek::ITracer* tracer, vek::IMemoryCryptor* cryptor,
                               const ProxyCredentials& credentials) {
    if (!cryptor || credentials.encryptedUserName.empty()) {
        VEK_TRACE_INFO(tracer) << "httpcli GetPlaintextAuth: using plaintext userName, password";
        return {vek::CompactString16(credentials.userName), credentials.password};
    }
    VEK_TRACE_INFO(tracer) << "httpcli GetPlaintextAuth: using IMemoryCryptor and encryptedUserName, encryptedPassword";
    PlaintextAuth plain;
    VEK_CHECK_RESULT(cryptor->Decrypt(plain.userName, credentials.encryptedUserName));
    if (!credentials.encryptedPassword.empty())
        VEK_CHECK_RESULT(cryptor->Decrypt(plain.password, credentials.encryptedPassword));
    return plain;
}

}  // namespace wirehub::http
