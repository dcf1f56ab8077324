#pragma once

#include <vek/cancellation.h>
#include <vek/tracer.h>
#include <wirehub/client_certificate.h>

#include "crypto/handles.h"

namespace wirehub::tls {

/// The host's certificate, and what its signatures are made under.
struct HostSigner {
    vek::objptr_t<vek::ITracer> tracer;
    vek::objptr_t<IClientCertificate> certificate;
    vek::CancellationToken token;

    /// Blocks until the host has answered. Throws the host's failure.
    vek::bytes_t SignWithHostKey(KeyKind kind, vek::bytes_view_t digest) const;
};

/// A private key for `certificate` that OpenSSL can sign with: every signature is made by the host.
/// The key may outlive the signer, and then signs no more. Throws for a type other than RSA, DSA and EC.
crypto::KeyPtr MakeHostKey(const X509* certificate, const std::shared_ptr<const HostSigner>& signer);

}  // namespace wirehub::tls
