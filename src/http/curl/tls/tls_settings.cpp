#include "http/curl/tls/tls_settings.h"

namespace wirehub::http_client {

void CurlTlsSettings::UpdateDigest() {
    if (HasHandler() || HasTrustService()) {
        digest = tls::MakeUniqueDigest();
        return;
    }
    tls::Fingerprint fingerprint;
    fingerprint.Add(supportedTlsVersion, cipherList, supportedGroups, signatureAlgorithms, minimumRsaKeySize,
                    minimumEcdsaKeySize, leafCertificateOid, disableSubjectCheck,
                    HasCaCertificates() ? caCertificates->GetDigest() : tls::Digest(),
                    serverCertificateCheckOnEmptyCaCertificates);
    if (clientAuth)
        fingerprint.Add(clientAuth->certificate, clientAuth->encryptedPrivateKey);
    digest = fingerprint.Finish();
}

}  // namespace wirehub::http_client
