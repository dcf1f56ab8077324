#pragma once

#include <vek/containers.h>
#include <vek/object.h>
#include <wirehub/connection_info.h>
#include <wirehub/http_types.h>
#include <wirehub/revocation.h>
#include <wirehub/tls_config.h>

/// What a host implements to follow the connections of a client and to judge their certificates.
/// These run on the client's I/O or processing thread, and must neither block nor release the client.
namespace wirehub::http_client {

/// Hears of every event but ConnectionState::kConnected. Its result is not used.
struct IHttpConnectionObserver : vek::IObject {
    using Extends = vek::IObject;

    virtual vek::result_t HandleConnectionEvent(ConnectionState state, const ConnectionInfo& connection) = 0;
};

/// Takes the place of IHttpConnectionObserver when the same object answers it, and hears of every event.
struct IHttpConnectionObserver2 : vek::Interface<0xacffc80a> {
    virtual vek::result_t HandleConnectionEvent(ConnectionState state, const ConnectionInfo2& connection) = 0;
};

struct CertificateRequestInfo {
    vek::string_view_t url;
    HttpMethod requestType = HttpMethod::kGet;
};

/// Has the last word on a server's chain.
struct ICertificateHandler : vek::Interface<0x539741c8> {
    /// The chain starts with the leaf. Only kOk accepts it.
    virtual vek::result_t ValidateCertificateChain(const CertificateRequestInfo& request,
                                                   std::span<const CertificateChainEntry> chain) = 0;
};

/// A host service, for test installations only: roots that every client trusts beside its own.
struct ITestRootCertificateProvider : vek::Interface<0x3b924ff6> {
    /// Gives DER certificates; kFalse counts as a failure.
    virtual vek::result_t GetCertificates(vek::vector_t<vek::bytes_t>& certificates) = 0;
};

/// A host service that hears when a curl processing thread turns a hundred times in 100 ms or less. Optional.
struct IHighTickFrequencyHandler : vek::Interface<0x35478dc8> {
    virtual vek::result_t OnHighTickFrequency() = 0;
};

}  // namespace wirehub::http_client

namespace wirehub::http_client::kostyl {

/// A host service that narrows the ways to check for revocation, for clients without a policy of their own. Optional.
struct ICertificateVerificationPolicy : vek::Interface<0x528c461e> {
    virtual vek::result_t GetCertificateVerificationPolicy(CheckPolicy& policy) = 0;
};

}  // namespace wirehub::http_client::kostyl
