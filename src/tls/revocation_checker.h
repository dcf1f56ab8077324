#pragma once

#include <vek/cancellation.h>
#include <vek/pplx.h>
#include <vek/tracer.h>
#include <wirehub/revocation.h>

namespace wirehub::tls {

/// The revocation checker in the form that the module's own HTTP stack takes from the service locator.
struct ICertificatesRevocationChecker : vek::Interface<kEngineRevocationCheckerIid> {
    /// The task gives the verdict or fails with a result code. The caller keeps the chain's and the staple's bytes
    /// until it has ended. `proxySettings` and `tracer` may be null.
    virtual pplx::task<CertRevokeStatus> CheckCertificatesRevocation(CheckPolicy policy,
                                                                     const std::optional<ProxySettings>* proxySettings,
                                                                     const vek::CancellationToken& token,
                                                                     vek::ITracer* tracer, vek::string_view_t url,
                                                                     DerChain chain, vek::bytes_view_t staple,
                                                                     vek::datetime::DateTime time) = 0;
};

}  // namespace wirehub::tls
