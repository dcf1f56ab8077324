#include "http/curl/processor/request_processor.h"

#include "http/curl/tls/ssl_hooks.h"
#include "vek/error/guard.h"

namespace wirehub::http_client {

bool AsyncHttpRequestProcessor::AdmitToConnection(CURL* easy) noexcept {
    void* request = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &request);
    const auto entry = m_transfers.find(static_cast<IAsyncHttpRequestProcessorCallback*>(request));
    if (entry == m_transfers.end())
        return true;
    entry->second.started = true;
    const SSL* const connection = ConnectionOf(easy);
    if (!connection || SpeaksHttp2(connection))
        return true;
    // A user that has finished has let go of the connection, though it may not have been ended yet.
    if (const auto user = m_connectionUsers.find(connection);
        user != m_connectionUsers.end() && user->second != easy && ConnectionOf(user->second) == connection)
        return false;
    Transfer& transfer = entry->second;
    LeaveConnection(transfer);
    vek::Guard(m_tracer, kTag, [&] {
        m_connectionUsers.insert_or_assign(connection, easy);
        transfer.connection = connection;
    });
    return true;
}

void AsyncHttpRequestProcessor::NoteNewConnection(curl_socket_t socket, const ConnectionEnds& ends) {
    m_sockets.Note(socket, ends);
}

bool AsyncHttpRequestProcessor::HoldsUnreadInput(CURL* easy, curl_socket_t socket) const noexcept {
    if (SpeaksHttp2OverTls(easy))
        return false;
    const SSL* const tls = ConnectionOf(easy);
    if (!tls && m_sockets.Multiplexes(socket))
        return false;
    if (tls && SSL_has_pending(tls) != 0)
        return true;
    return socket != CURL_SOCKET_BAD && http_client::HoldsUnreadInput(socket);
}

void AsyncHttpRequestProcessor::LeaveConnection(Transfer& transfer) noexcept {
    const SSL* const connection = std::exchange(transfer.connection, nullptr);
    if (!connection)
        return;
    if (const auto user = m_connectionUsers.find(connection);
        user != m_connectionUsers.end() && user->second == transfer.easy)
        m_connectionUsers.erase(user);
}

}  // namespace wirehub::http_client
