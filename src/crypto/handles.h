/*
 * Gives OpenSSL objects owning handle types, so that leaving a scope calls the matching free
 * function. Types that OpenSSL counts references for can be shared through Retain, which adds a
 * reference and returns a handle that will drop it. A SharedCertificate instead shares one such
 * reference among its copies.
 */
#pragma once

#include <openssl/ocsp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <memory>
#include <vector>

#include "platform/unique_handle.h"

namespace wirehub::ssl_helpers {

// Drops the int that BIO_free returns, which gives it the void form of the other free functions
// here. It frees a single BIO, not a chain.
inline void FreeBio(BIO* bio) {
    BIO_free(bio);
}

/// Frees the stack, not its certificates.
inline void FreeStack(STACK_OF(X509) * stack) {
    // The certificates must have another owner; sk_X509_pop_free is the call that would release
    // them too.
    sk_X509_free(stack);
}

}  // namespace wirehub::ssl_helpers

namespace wirehub::crypto {

using Asn1ObjectPtr = platform::UniqueHandle<ASN1_OBJECT, ASN1_OBJECT_free>;
using BioPtr = platform::UniqueHandle<BIO, ssl_helpers::FreeBio>;
using KeyPtr = platform::UniqueHandle<EVP_PKEY, EVP_PKEY_free>;
using RsaPtr = platform::UniqueHandle<RSA, RSA_free>;
using DsaPtr = platform::UniqueHandle<DSA, DSA_free>;
using SslPtr = platform::UniqueHandle<SSL, SSL_free>;
using SslContextPtr = platform::UniqueHandle<SSL_CTX, SSL_CTX_free>;
using SslSessionPtr = platform::UniqueHandle<SSL_SESSION, SSL_SESSION_free>;
using X509Ptr = platform::UniqueHandle<X509, X509_free>;
using X509CrlPtr = platform::UniqueHandle<X509_CRL, X509_CRL_free>;
using X509StackPtr = platform::UniqueHandle<STACK_OF(X509), ssl_helpers::FreeStack>;
using X509StorePtr = platform::UniqueHandle<X509_STORE, X509_STORE_free>;
using OcspBasicResponsePtr = platform::UniqueHandle<OCSP_BASICRESP, OCSP_BASICRESP_free>;
using OcspCertIdPtr = platform::UniqueHandle<OCSP_CERTID, OCSP_CERTID_free>;
using OcspRequestPtr = platform::UniqueHandle<OCSP_REQUEST, OCSP_REQUEST_free>;
using OcspResponsePtr = platform::UniqueHandle<OCSP_RESPONSE, OCSP_RESPONSE_free>;

using SharedCertificate = std::shared_ptr<X509>;
using SharedCertificates = std::vector<SharedCertificate>;

/// One more owner of a certificate.
inline X509Ptr Retain(X509* certificate) {
    // The count goes up before the handle exists, so the handle's own free is balanced and the
    // caller's reference stays untouched. The pointer must not be null, since OpenSSL writes the
    // count through it.
    X509_up_ref(certificate);
    return X509Ptr(certificate);
}

inline X509StorePtr Retain(X509_STORE* store) {
    X509_STORE_up_ref(store);
    return X509StorePtr(store);
}

inline SslSessionPtr Retain(SSL_SESSION* session) {
    SSL_SESSION_up_ref(session);
    return SslSessionPtr(session);
}

}  // namespace wirehub::crypto
