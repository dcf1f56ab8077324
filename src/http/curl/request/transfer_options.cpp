#include "http/curl/request/transfer_options.h"

#include "vek/error/check.h"

namespace wirehub::http_client {
namespace {

constexpr long kMsPerSecond = 1000;
/// libcurl's own wait for "100 Continue" before it sends a large body.
constexpr long kLongestWaitForContinueMs = 1000;
/// libcurl takes an upload buffer for every transfer, with a body or without, and frees it when the transfer ends. Its
/// default of 64 KiB is the size at which a free makes the heap consolidate and hand memory back to the system, which
/// the next transfer then takes again. The least that libcurl allows holds a whole TLS record. A transfer with a body
/// keeps the default: reading a large body in pieces of this size costs it more processor time.
constexpr long kUploadBufferBytes = 16 * 1024;

void ApplyHttpVersion(const RequestLog& log, CurlHandles& curl, HttpProtocolVersion version) {
    if (version == HttpProtocolVersion::kHttp11) {
        TRACE_REQUEST(INFO, log) << " Using HTTP_VERSION_1_1";
        curl.Set(CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_1});
    } else if (version == HttpProtocolVersion::kHttp2) {
        TRACE_REQUEST(INFO, log) << " Using CURL_HTTP_VERSION_2_0";
        curl.Set(CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_2_0});
        // Transfers that start together would each open a connection of their own, and pay for a handshake, before
        // the first has learnt whether the server multiplexes: they wait for it instead, and open their own only
        // when it does not.
        curl.Set(CURLOPT_PIPEWAIT, 1L);
    }
}

curl_off_t BodySize(const RequestLog& log, vek::IIO* body) {
    std::uint64_t size = 0;
    if (body)
        VEK_CHECK_RESULT(body->GetSize(size));
    TRACE_REQUEST(INFO, log) << " InputIO size " << size;
    return static_cast<curl_off_t>(size);
}

void ApplyMethod(const RequestLog& log, CurlHandles& curl, HttpMethod method, vek::IIO* body) {
    switch (method) {
    case HttpMethod::kGet:
        return;
    case HttpMethod::kHead:
        return curl.Set(CURLOPT_NOBODY, 1L);
    case HttpMethod::kPost:
        curl.Set(CURLOPT_POST, 1L);
        return curl.Set(CURLOPT_POSTFIELDSIZE_LARGE, BodySize(log, body));
    case HttpMethod::kDelete:
        curl.Set(CURLOPT_CUSTOMREQUEST, "DELETE");
        if (!body)
            return;
        [[fallthrough]];
    case HttpMethod::kPut:
        curl.Set(CURLOPT_UPLOAD, 1L);
        return curl.Set(CURLOPT_INFILESIZE_LARGE, BodySize(log, body));
    }
    throw vek::InvalidArgumentException("Invalid request type");
}

void ApplyKeepAlive(vek::ITracer* tracer, CurlHandles& curl, const ClientSettings& settings) {
    curl.Set(CURLOPT_TCP_KEEPALIVE, 1L);
    if (!settings.keepAlive) {
        VEK_TRACE_INFO(tracer) << kTag << "setopt CURLOPT_FORBID_REUSE ";
        curl.Set(CURLOPT_FORBID_REUSE, 1L);
    } else if (const long idleSeconds = settings.keepAliveIdleMs / kMsPerSecond) {
        VEK_TRACE_INFO(tracer) << kTag << "setopt CURLOPT_TCP_KEEPIDLE " << idleSeconds;
        curl.Set(CURLOPT_TCP_KEEPIDLE, idleSeconds);
    }
}

void ApplyTimeouts(CurlHandles& curl, const CurlRequestParameters& request) {
    const std::chrono::seconds stallLimit = request.StallLimit();
    curl.Set(CURLOPT_CONNECTTIMEOUT_MS, std::min<long>(request.ConnectTimeoutMs(), INT_MAX));
    curl.Set(CURLOPT_LOW_SPEED_TIME, long{stallLimit.count()});
    curl.Set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    if (request.boundsWholeTransfer)
        curl.Set(CURLOPT_TIMEOUT_MS, std::min<long>(request.RequestTimeoutMs(), INT_MAX));
    // Nothing moves while libcurl waits, and a server that never answers the Expect would have the transfer end as a
    // stall.
    curl.Set(CURLOPT_EXPECT_100_TIMEOUT_MS,
             std::min(kLongestWaitForContinueMs, std::chrono::milliseconds(stallLimit).count() / 2));
}

}  // namespace

void ApplyTransferOptions(const RequestLog& log, CurlHandles& curl, const CurlRequestParameters& request) {
    const ClientSettings& settings = request.settings;
    ApplyHttpVersion(log, curl, settings.httpVersion);
    ApplyMethod(log, curl, request.method, request.body.get());
    // libcurl follows no redirect: each is a new attempt.
    TRACE_REQUEST(INFO, log) << " MaximumRedirectsCount " << request.options.MaximumRedirectsCount;
    curl.Set(CURLOPT_PROTOCOLS_STR, "http,https");
    if (!settings.acceptEncoding.empty()) {
        VEK_TRACE_DEBUG(log.tracer) << kTag << "Set CURLOPT_ACCEPT_ENCODING " << settings.acceptEncoding;
        curl.Set(CURLOPT_ACCEPT_ENCODING, settings.acceptEncoding.c_str());
        // The body is decoded on its way to the sink.
        curl.Set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
    }
    ApplyKeepAlive(log.tracer, curl, settings);
    ApplyTimeouts(curl, request);
    curl.Set(CURLOPT_NOSIGNAL, 1L);
    if (!request.body)
        curl.Set(CURLOPT_UPLOAD_BUFFERSIZE, kUploadBufferBytes);
}

}  // namespace wirehub::http_client
