#include "http/curl/curl_handles.h"

#include "vek/error/check.h"

namespace wirehub::http_client {

CurlHandles::CurlHandles() : m_easy(curl_easy_init()) {
    VEK_CHECK(m_easy, "curl_easy_init failed");
    Set(CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
}

CurlHandles::CurlHandles(CurlEasy easy) noexcept : m_easy(std::move(easy)) {}

CurlEasy CurlHandles::Release() && noexcept {
    // Even a reset would keep the share, which is about to go, and the pinned addresses of a transfer that never
    // began: libcurl loads them when the next transfer of the handle begins, from a list that is gone by then, and
    // into that transfer's name cache, which may be the one that every transfer shares.
    if (m_nameCache) {
        curl_easy_setopt(Easy(), CURLOPT_RESOLVE, nullptr);
        curl_easy_setopt(Easy(), CURLOPT_SHARE, nullptr);
    }
    return std::move(m_easy);
}

void CurlHandles::PinAddresses(const char* entry) {
    m_pinnedAddresses.Append(entry);
    m_nameCache.reset(curl_share_init());
    if (!m_nameCache || curl_share_setopt(m_nameCache.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) != CURLSHE_OK)
        throw std::bad_alloc();
    Set(CURLOPT_SHARE, m_nameCache.get());
    Set(CURLOPT_RESOLVE, m_pinnedAddresses.get());
}

void CurlHandles::ThrowRefused(CURLoption option, CURLcode code) {
    const curl_easyoption* const known = curl_easy_option_by_id(option);
    VEK_THROW(code == CURLE_OUT_OF_MEMORY ? vek::kOutOfMemory : vek::kNotSupported, "Can't set CURLOPT_",
              known ? known->name : "?", ": ", curl_easy_strerror(code));
}

const curl_version_info_data& GetCurlVersions() noexcept {
    // Every call would write the texts anew.
    static const curl_version_info_data* const kVersions = curl_version_info(CURLVERSION_NOW);
    return *kVersions;
}

long GetCurlNumber(CURL* easy, CURLINFO what) noexcept {
    long number = 0;
    return curl_easy_getinfo(easy, what, &number) == CURLE_OK ? number : 0;
}

curl_off_t GetCurlSize(CURL* easy, CURLINFO what) noexcept {
    curl_off_t size = -1;
    return curl_easy_getinfo(easy, what, &size) == CURLE_OK ? size : -1;
}

const char* GetCurlText(CURL* easy, CURLINFO what) noexcept {
    const char* text = nullptr;
    return curl_easy_getinfo(easy, what, &text) == CURLE_OK && text ? text : "";
}

}  // namespace wirehub::http_client
