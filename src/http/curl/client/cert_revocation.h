#pragma once

#include <wirehub/http_client_deprecated.h>
#include <wirehub/revocation_cache.h>

#include "revocation/verdict.h"

namespace wirehub::http_client {

/// Hears how one question about a certificate has ended, exactly once. If it also answers IExtendedRequestInfoHandler,
/// it first hears where the download went.
struct IRevokationRequestCallback : vek::IObject {
    using Extends = vek::IObject;

    virtual void OnRevokationRequestCompleted(CertRevokeStatus status) = 0;
    virtual void OnRevokationRequestFailed(vek::result_t result) = 0;
};

/// What the curl-based client does for the revocation checker. The subject's certificates must live until the callback.
///
/// A request answers kOk when it has started a download, whose callback comes on a pool thread; kFalse when it has
/// called the callback already; and a failure when it never will.
struct IHttpClientCertRevocation : vek::Interface<0x7c7555d4> {
    struct Question {
        ICertRevokeCache* cache;
        const RevocationRequestSettings& settings;
        const RequestOptions& options;
        vek::string_view_t url;
        revocation::Subject subject;
        IRevokationRequestCallback* callback;
    };

    virtual vek::result_t TryToRequestCertStatusUsingOcspAsync(const Question& question,
                                                               IHttpRequestController** controller) = 0;
    virtual vek::result_t TryToRequestCertStatusUsingCrlAsync(const Question& question,
                                                              IHttpRequestController** controller) = 0;

    /// Calls the callback before it returns.
    virtual void CheckOcspStapplingStatus(ICertRevokeCache* cache, vek::bytes_view_t staple,
                                          const revocation::Subject& server, IRevokationRequestCallback* callback) = 0;
};

}  // namespace wirehub::http_client
