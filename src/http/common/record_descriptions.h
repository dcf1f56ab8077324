#pragma once

#include <wirehub/http_client_deprecated.h>
#include <wirehub/http_statistics.h>

#include "vek/serialization/descriptor.h"

template <>
struct vek::Description<wirehub::RequestInfo> {
    using Record = wirehub::RequestInfo;

    static constexpr serid_t kId = 0x12440c03;
    static constexpr const char* kName = "RequestInfo";
    static constexpr auto kFields = Fields(VEK_SER_FIELD(Record, requestType), VEK_SER_FIELD(Record, host),
                                           VEK_SER_FIELD(Record, path), VEK_SER_FIELD(Record, serverEndpoint));
};

template <>
struct vek::Description<wirehub::HttpErrorInfo> {
    using Record = wirehub::HttpErrorInfo;

    static constexpr serid_t kId = 0xa38e5722;
    static constexpr const char* kName = "HttpErrorInfo";
    static constexpr auto kFields =
        Fields(VEK_SER_FIELD(Record, requestInfo), VEK_SER_FIELD(Record, httpClientFeaturesFlags),
               VEK_SER_FIELD(Record, versionId), VEK_SER_FIELD(Record, overallErrorCode),
               VEK_SER_FIELD(Record, resultHttpStatusCode), VEK_SER_FIELD(Record, proxyAuth),
               VEK_SER_FIELD(Record, requestDurationMs), VEK_SER_FIELD(Record, requestInfoFlags),
               VEK_SER_FIELD(Record, underlyingLibraryErrorCode), VEK_SER_FIELD(Record, underlyingLibraryErrorType),
               VEK_SER_FIELD(Record, sslErrorCode), VEK_SER_FIELD(Record, dnsResolveDuration),
               VEK_SER_FIELD(Record, proxyConnectDuration), VEK_SER_FIELD(Record, serverConnectDuration),
               VEK_SER_FIELD(Record, certificateRevocationCheckDuration), VEK_SER_FIELD(Record, httpRequestDuration));
};

template <>
struct vek::Description<wirehub::HttpHeaderItem> {
    using Record = wirehub::HttpHeaderItem;

    static constexpr serid_t kId = 0x5d597f27;
    static constexpr const char* kName = "HttpHeaderItem";
    static constexpr auto kFields =
        Fields(VEK_SER_FIELD_AS(Record, name, "Name"), VEK_SER_FIELD_AS(Record, value, "Value"));
};

template <>
struct vek::Description<wirehub::http_client::HttpAuthorizationSettings> {
    static constexpr serid_t kId = wirehub::http_client::HttpAuthorizationSettings::kTypeId;
    static constexpr const char* kName = "HttpAuthorizationSettings";
    static constexpr auto kFields = Fields();
};
