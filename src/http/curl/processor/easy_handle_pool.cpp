#include "http/curl/processor/easy_handle_pool.h"

namespace wirehub::http_client {

CurlHandles EasyHandlePool::Take() {
    CurlEasy easy;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_kept.empty()) {
            easy = std::move(m_kept.back());
            m_kept.pop_back();
        }
    }
    if (!easy)
        return CurlHandles();
    // Here and not when the handle is given: the processing thread gives, and has more to do than the other threads.
    curl_easy_reset(easy.get());
    // One whose last transfer libcurl never finished keeps that transfer's receive buffer, and with it the size that
    // the reset has forgotten; libcurl refuses to size it anew. Give lets few such come here.
    if (curl_easy_setopt(easy.get(), CURLOPT_BUFFERSIZE, kReceiveBufferBytes) != CURLE_OK)
        return CurlHandles();
    return CurlHandles(std::move(easy));
}

void EasyHandlePool::Give(CurlHandles handles) noexcept {
    // A handle that is not kept is cleaned up on return, after the lock. A reset leaves the system's error of a failed
    // connection, which a later transfer that fails otherwise would report as its own.
    if (handles.HoldsSecrets() || GetCurlNumber(handles.Easy(), CURLINFO_OS_ERRNO) != 0)
        return;
    // One whose transfer ended while its HTTP/2 connection carried others keeps its receive buffer, and could not be
    // sized after its reset. It goes now, on the thread that gives, which is the processing thread that made most of
    // its memory unless that thread sleeps: freed on the thread that takes, that memory would go back to the
    // processing thread's heap under its lock, and the processing thread would queue there behind the other threads.
    if (curl_easy_setopt(handles.Easy(), CURLOPT_BUFFERSIZE, kReceiveBufferBytes) != CURLE_OK)
        return;
    CurlEasy easy = std::move(handles).Release();
    const std::lock_guard lock(m_mutex);
    if (!m_closed && m_kept.size() < kMostKept) {
        try {
            m_kept.push_back(std::move(easy));
        } catch (const std::bad_alloc&) {
        }
    }
}

void EasyHandlePool::Close() noexcept {
    std::vector<CurlEasy> kept;
    const std::lock_guard lock(m_mutex);
    m_closed = true;
    kept.swap(m_kept);
}

}  // namespace wirehub::http_client
