#pragma once

#include <vek/tracer.h>
#include <wirehub/tls_config.h>

#include "crypto/loader.h"
#include "tls/fingerprint.h"

namespace wirehub::tls {

/// Every certificate of the blobs, in order. Throws vek::kInvalidArgument for a blob that holds none.
crypto::SharedCertificates ParseCaCertificates(vek::ITracer* tracer, std::span<const CertificateBlob> blobs);

/// The authorities that one configuration trusts. It is built once and shared by all the configuration's connections,
/// on any thread, so nothing may be added to the store of a context that it is installed in.
class CaStore {
public:
    /// Throws vek::kUnspecifiedError when OpenSSL refuses a certificate.
    CaStore(vek::ITracer* tracer, const crypto::SharedCertificates& certificates);

    /// Takes the place of the context's own store.
    void InstallIn(SSL_CTX* context) const { SSL_CTX_set1_cert_store(context, m_store.get()); }

    /// Serves one connection, whatever becomes of its context's store.
    void InstallIn(SSL* ssl) const { SSL_set1_verify_cert_store(ssl, m_store.get()); }

    bool IsEmpty() const noexcept { return m_size == 0; }
    std::size_t Size() const noexcept { return m_size; }

    /// Equal for stores of the same certificates.
    const Digest& GetDigest() const noexcept { return m_digest; }

private:
    crypto::CryptoSslLoader::Reference m_loader;
    crypto::X509StorePtr m_store{X509_STORE_new()};
    std::size_t m_size;
    Digest m_digest;
};

}  // namespace wirehub::tls
