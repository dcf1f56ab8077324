#include "http/curl/request/request_progress.h"

namespace wirehub::http_client {

void RequestProgress::Configure(CurlHandles& curl, EndCheck endsTransfer) {
    m_endsTransfer = std::move(endsTransfer);
    curl.Set(CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl.Set(CURLOPT_XFERINFODATA, this);
    curl.Set(CURLOPT_NOPROGRESS, 0L);
    const std::lock_guard lock(m_mutex);
    m_earlierAttempts = m_total;
}

HttpProgressInfo RequestProgress::Get() const {
    const std::lock_guard lock(m_mutex);
    return m_total;
}

int RequestProgress::OnProgress(void* self, curl_off_t toReceive, curl_off_t received, curl_off_t toSend,
                                curl_off_t sent) noexcept {
    RequestProgress& progress = *static_cast<RequestProgress*>(self);
    {
        const std::lock_guard lock(progress.m_mutex);
        const HttpProgressInfo& earlier = progress.m_earlierAttempts;
        progress.m_total = {earlier.bytesToSend + toSend, earlier.bytesSent + sent, earlier.bytesToReceive + toReceive,
                            earlier.bytesReceived + received};
    }
    return progress.m_endsTransfer && progress.m_endsTransfer(received, toSend, sent) ? 1 : 0;
}

}  // namespace wirehub::http_client
