#include "proxy/system/pac_download.h"

#include <curl/curl.h>

#include "platform/tls_key_log.h"
#include "platform/unique_handle.h"
#include "proxy/trace_tags.h"
#include "vek/error/check.h"
#include "vek/scope_exit.h"
#include "vek/text/ascii.h"

namespace wirehub::proxy {
namespace {

constexpr const char* kUserAgent = "Corvane Proxy-Server detection agent";
constexpr long kDownloadTimeoutMs = 15'000;
constexpr long kMostRedirects = 5;
constexpr long kStatusOk = 200;
constexpr long kStatusUnauthorized = 401;

struct Download {
    vek::string_t& script;
    bool tooLarge = false;
};

std::size_t Append(char* data, std::size_t, std::size_t size, void* target) noexcept {
    auto& download = *static_cast<Download*>(target);
    download.tooLarge = size > kLargestPacScript - download.script.size();
    if (download.tooLarge)
        return CURL_WRITEFUNC_ERROR;
    try {
        download.script.append(data, size);
        return size;
    } catch (const std::bad_alloc&) {
        return CURL_WRITEFUNC_ERROR;
    }
}

void Prepare(CURL* easy, const vek::string_t& url, bool autoLogon, Download& download) {
    const auto set = [easy](CURLoption option, auto value) {
        VEK_CHECK(curl_easy_setopt(easy, option, value) == CURLE_OK, "libcurl refused option ", option);
    };
    set(CURLOPT_URL, url.c_str());
    set(CURLOPT_PROXY, "");
    // A script that was asked for over TLS must not be redirected out of it.
    set(CURLOPT_PROTOCOLS_STR, vek::text::StartsWithNoCase(url, "https:") ? "https" : "http,https");
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, kMostRedirects);
    set(CURLOPT_TIMEOUT_MS, kDownloadTimeoutMs);
    set(CURLOPT_NOSIGNAL, 1L);
    // Else a download that ends while its host is being looked up waits for the system's resolver to answer, for as
    // long as the network leaves it waiting; the lookup's thread is left to end alone.
    set(CURLOPT_QUICK_EXIT, 1L);
    set(CURLOPT_USERAGENT, kUserAgent);
    set(CURLOPT_WRITEFUNCTION, Append);
    set(CURLOPT_WRITEDATA, &download);
    if (autoLogon) {
        set(CURLOPT_HTTPAUTH, CURLAUTH_NEGOTIATE);
        set(CURLOPT_USERPWD, ":");
    }
}

/// As curl_easy_perform, but it wakes when it is cancelled.
CURLcode Perform(CURL* easy, const vek::CancellationToken& token) {
    const platform::UniqueHandle<CURLM, curl_multi_cleanup> multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), easy) != CURLM_OK)
        return CURLE_OUT_OF_MEMORY;
    const vek::ScopeExit remove([&] { curl_multi_remove_handle(multi.get(), easy); });
    const vek::CancellationCallback wake(token, [&] { curl_multi_wakeup(multi.get()); });

    for (int count = 0; !token.IsCancellationRequested();) {
        if (curl_multi_perform(multi.get(), &count) != CURLM_OK)
            return CURLE_FAILED_INIT;
        if (const CURLMsg* done = curl_multi_info_read(multi.get(), &count))
            return done->data.result;
        if (curl_multi_poll(multi.get(), nullptr, 0, kDownloadTimeoutMs, nullptr) != CURLM_OK)
            return CURLE_UNRECOVERABLE_POLL;
    }
    return CURLE_ABORTED_BY_CALLBACK;
}

AutoProxyError ToError(CURLcode code, long status) noexcept {
    switch (code) {
    case CURLE_OK:
        if (status == kStatusUnauthorized)
            return AutoProxyError::kLoginFailure;
        return status == kStatusOk ? AutoProxyError::kSuccess : AutoProxyError::kUnableToDownloadScript;
    case CURLE_URL_MALFORMAT:
        return AutoProxyError::kInvalidUrl;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return AutoProxyError::kUnrecognizedScheme;
    case CURLE_OUT_OF_MEMORY:
        return AutoProxyError::kNotEnoughMemory;
    case CURLE_ABORTED_BY_CALLBACK:
        return AutoProxyError::kOperationCancelled;
    default:
        return AutoProxyError::kUnableToDownloadScript;
    }
}

}  // namespace

AutoProxyError DownloadPacScript(vek::ITracer* tracer, const vek::string_t& url, bool autoLogon,
                                 const vek::CancellationToken& token, vek::string_t& script) {
    // The module may be the first in the process to start libcurl.
    platform::ForbidTlsKeyLog();
    VEK_CHECK(curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK, "libcurl cannot start");
    const vek::ScopeExit cleanUp(curl_global_cleanup);
    const platform::UniqueHandle<CURL, curl_easy_cleanup> easy(curl_easy_init());
    if (!easy)
        return AutoProxyError::kNotEnoughMemory;
    Download download{script};
    Prepare(easy.get(), url, autoLogon, download);

    const CURLcode code = Perform(easy.get(), token);
    long status = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    const AutoProxyError error = ToError(code, status);
    // Whoever runs into this needs to know why, in the words of the download rather than of libcurl's callbacks.
    if (error == AutoProxyError::kSuccess)
        return error;
    if (download.tooLarge)
        VEK_TRACE_ERROR(tracer) << kDetectorTag << "No PAC script: it is larger than " << kLargestPacScript << " bytes";
    else if (code == CURLE_OK)
        VEK_TRACE_ERROR(tracer) << kDetectorTag << "No PAC script: the server answered with status " << status;
    else
        VEK_TRACE_ERROR(tracer) << kDetectorTag << "No PAC script: " << curl_easy_strerror(code);
    return error;
}

}  // namespace wirehub::proxy
