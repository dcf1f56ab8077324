/*
 * Installs a client certificate and then its decrypted private key in an SSL context. A step that
 * fails here throws kInvalidPeerCertificate, and what was installed before it stays in the
 * context.
 */
#include "tls/client_auth.h"

#include <openssl/err.h>

#include "crypto/certificates.h"
#include "crypto/keys.h"
#include "crypto/trace.h"
#include "vek/error/check.h"
#include "vek/scope_exit.h"

namespace wirehub::tls {

void SetupClientCertificateAuth(vek::ITracer* tracer, SSL_CTX* context, const ClientAuth& auth,
                                vek::IMemoryCryptor& cryptor) {
    VEK_TRACE_INFO(tracer) << "Setup client certificate auth for " << auth.certificate;
    // Clears the thread's OpenSSL errors on every way out, after the messages below have read
    // them.
    const vek::ScopeExit forgetErrors(ERR_clear_error);
    const crypto::X509Ptr certificate = ssl_helpers::ReadPemCertificate(tracer, vek::AsBytes(auth.certificate));
    // The context takes its own reference, so the local handle may release the certificate.
    VEK_REQUIRE(SSL_CTX_use_certificate(context, certificate.get()) == 1, kInvalidPeerCertificate,
                "SSL_CTX_use_certificate failed ", crypto::SslError());

    vek::CompactString pem;
    cryptor.DecryptNarrow(pem, auth.encryptedPrivateKey);
    VEK_REQUIRE(!pem.empty(), kInvalidPeerCertificate, "private key is empty");
    const crypto::KeyPtr key = crypto::ReadPemPrivateKey(pem);
    VEK_REQUIRE(key, kInvalidPeerCertificate, " read bio pk failed ", crypto::SslError());
    // Must follow the certificate: OpenSSL compares the key with an installed certificate of the
    // same key type and refuses one that does not match.
    VEK_REQUIRE(SSL_CTX_use_PrivateKey(context, key.get()) == 1, kInvalidPeerCertificate, "use PrivateKey failed ",
                crypto::SslError());
}

}  // namespace wirehub::tls
