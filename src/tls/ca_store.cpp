/*
 * Turns configured certificate blobs into a list of certificates, and such a list into an OpenSSL
 * store with a digest. ParseCaCertificates keeps the order of the blobs. The CaStore constructor
 * then goes through the list once, adding each certificate to the store and its DER encoding to
 * the fingerprint.
 */
#include "tls/ca_store.h"

#include <openssl/err.h>

#include "crypto/certificates.h"
#include "crypto/der.h"
#include "crypto/trace.h"

namespace wirehub::tls {
namespace {

// Throws for any failure but one: when OpenSSL reports that the store already holds the
// certificate, the failure is traced and passed over.
void AddToStore(vek::ITracer* tracer, X509_STORE* store, X509* certificate, std::size_t index) {
    if (X509_STORE_add_cert(store, certificate) == 1) {
        VEK_TRACE_DEBUG(tracer) << " Req #" << index << ": cert " << crypto::QuotedSubject{certificate}
                                << " has been added to store";
        return;
    }
    VEK_TRACE_ERROR(tracer) << " Req #" << index << ": cert import failure: " << crypto::SslError();
    // Read before the queue is cleared. The queue belongs to the thread, and an error left there
    // could be taken for that of a later call.
    const unsigned long error = ERR_peek_last_error();
    ERR_clear_error();
    if (ERR_GET_LIB(error) != ERR_LIB_X509 || ERR_GET_REASON(error) != X509_R_CERT_ALREADY_IN_HASH_TABLE) {
        VEK_TRACE_ERROR(tracer) << " Req fatal error " << error;
        VEK_THROW(vek::kUnspecifiedError);
    }
}

}  // namespace

crypto::SharedCertificates ParseCaCertificates(vek::ITracer* tracer, std::span<const CertificateBlob> blobs) {
    crypto::SharedCertificates certificates;
    for (const CertificateBlob& blob : blobs) {
        // A DER blob gives one certificate; any other format is read as PEM and appends to the
        // same list.
        if (blob.format != CertificateFormat::kDer) {
            ssl_helpers::ReadPemCertificates(tracer, blob.data, certificates);
            continue;
        }
        const X509* certificate = certificates.emplace_back(ssl_helpers::ParseDerCertificate(tracer, blob.data)).get();
        VEK_TRACE_NOTICE(tracer) << "Converting certificate blob : " << crypto::CertificateNames{certificate} << ": "
                                 << crypto::CertificatePem{certificate};
    }
    return certificates;
}

// The size counts what was given: a certificate listed twice counts as 2, though the store keeps
// it once.
CaStore::CaStore(vek::ITracer* tracer, const crypto::SharedCertificates& certificates) : m_size(certificates.size()) {
    // The member initializer has already called X509_STORE_new, which gives null when memory runs
    // out.
    VEK_REQUIRE(m_store, vek::kOutOfMemory);
    Fingerprint fingerprint;
    for (std::size_t index = 0; index < certificates.size(); ++index) {
        AddToStore(tracer, m_store.get(), certificates[index].get(), index);
        fingerprint.Add(crypto::ToDer(i2d_X509, certificates[index].get()));
    }
    m_digest = fingerprint.Finish();
}

}  // namespace wirehub::tls
