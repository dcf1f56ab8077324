#pragma once

#include <vek/containers.h>
#include <vek/request_controller.h>

namespace wirehub {

enum class KeyKind : std::uint32_t { kRsa = 1, kEc = 2, kDsa = 3 };

/// Takes the answer to IClientCertificate::Sign, once, from any thread.
struct ISignCallback : vek::Interface<0x1890f215> {
    virtual vek::result_t OnSignCompleted(vek::bytes_view_t signature) = 0;
    virtual vek::result_t OnSignError(vek::result_t result) = 0;
};

/// A signature in the making. Its Wait returns when the callback has been called.
using ISignOperation = vek::IRequestController;

/// A client certificate whose private key stays with the host.
struct IClientCertificate : vek::IObject {
    using Extends = vek::IObject;

    /// DER certificates, leaf first.
    virtual vek::result_t GetCertificateChain(vek::vector_t<vek::bytes_t>& chain) = 0;

    /// Signs a digest, whose length tells the hash. The handshake's thread waits for the answer, which is
    /// - for RSA, a PKCS #1 v1.5 signature. TLS 1.3 allows none, so such a key works up to TLS 1.2 only;
    /// - for EC, a DER ECDSA signature;
    /// - for DSA, s and then r, big-endian and of equal length.
    virtual vek::result_t Sign(const KeyKind& kind, vek::bytes_view_t digest, ISignCallback* callback,
                               ISignOperation** operation) = 0;
};

struct ClientCertificateRequestParameters {
    vek::wstring_t serverName;

    /// The DER names of the authorities that the server accepts, in its order.
    vek::vector_t<vek::bytes_t> issuerDistinguishedNames;
};

/// Takes the answer to IClientCertificateRequest::RequestCertificate, once, from any thread.
struct IClientCertificateRequestCallback : vek::Interface<0xb6972037> {
    /// A failure, or no certificate, fails the request.
    virtual vek::result_t OnCertificateRequestCompleted(vek::result_t result, IClientCertificate* certificate) = 0;
};

/// The host's way of choosing a certificate when a server asks for one. The handshake rests meanwhile.
struct IClientCertificateRequest : vek::IObject {
    using Extends = vek::IObject;

    /// The controller's Cancel is called when the request is cancelled, and its Wait when the callback is destroyed,
    /// on the thread that releases the callback last.
    virtual vek::result_t RequestCertificate(const ClientCertificateRequestParameters& parameters,
                                             IClientCertificateRequestCallback* callback,
                                             vek::IRequestController** controller) = 0;
};

}  // namespace wirehub
