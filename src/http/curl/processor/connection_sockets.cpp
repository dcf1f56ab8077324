#include "http/curl/processor/connection_sockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace wirehub::http_client {
namespace {

using AddressOf = int (*)(int, sockaddr*, socklen_t*);

/// The end of a socket that `addressOf` gives, in the form in which libcurl writes it.
bool HasEnd(curl_socket_t socket, AddressOf addressOf, const char* ip, int port) noexcept {
    sockaddr_storage address{};
    socklen_t size = sizeof(address);
    if (addressOf(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return false;
    char text[INET6_ADDRSTRLEN] = {};
    in_port_t ownPort = 0;
    if (address.ss_family == AF_INET) {
        const auto& ipv4 = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &ipv4.sin_addr, text, sizeof(text));
        ownPort = ipv4.sin_port;
    } else if (address.ss_family == AF_INET6) {
        const auto& ipv6 = reinterpret_cast<const sockaddr_in6&>(address);
        inet_ntop(AF_INET6, &ipv6.sin6_addr, text, sizeof(text));
        ownPort = ipv6.sin6_port;
    } else {
        return false;
    }
    return ntohs(ownPort) == port && std::string_view(text) == ip;
}

}  // namespace

void ConnectionSockets::Note(curl_socket_t socket, const ConnectionEnds& ends) {
    if (socket == CURL_SOCKET_BAD)
        return;
    if (const auto earlier = m_keys.find(socket); earlier != m_keys.end()) {
        m_sockets.erase(earlier->second);
        m_keys.erase(earlier);
    }
    std::string key = KeyOf(ends);
    const auto [entry, added] = m_sockets.insert_or_assign(key, Connection{socket, false});
    try {
        m_keys.emplace(socket, std::move(key));
    } catch (...) {
        m_sockets.erase(entry);
        throw;
    }
}

curl_socket_t ConnectionSockets::Find(const ConnectionEnds& ends) const noexcept {
    std::string key;
    try {
        key = KeyOf(ends);
    } catch (...) {
        return CURL_SOCKET_BAD;
    }
    const auto entry = m_sockets.find(key);
    if (entry == m_sockets.end())
        return CURL_SOCKET_BAD;
    // A socket that has the ends is the connection's, whatever its number was given to in between.
    const curl_socket_t socket = entry->second.socket;
    return Joins(socket, ends) ? socket : CURL_SOCKET_BAD;
}

void ConnectionSockets::NoteMultiplexing(curl_socket_t socket) noexcept {
    if (const auto key = m_keys.find(socket); key != m_keys.end())
        m_sockets.at(key->second).multiplexes = true;
}

bool ConnectionSockets::Multiplexes(curl_socket_t socket) const noexcept {
    const auto key = m_keys.find(socket);
    return key != m_keys.end() && m_sockets.at(key->second).multiplexes;
}

std::string ConnectionSockets::KeyOf(const ConnectionEnds& ends) {
    std::string key = ends.localIp;
    key.append(1, ' ').append(std::to_string(ends.localPort)).append(1, ' ').append(ends.serverIp);
    return key.append(1, ' ').append(std::to_string(ends.serverPort));
}

bool Joins(curl_socket_t socket, const ConnectionEnds& ends) noexcept {
    return HasEnd(socket, ::getsockname, ends.localIp, ends.localPort) &&
           HasEnd(socket, ::getpeername, ends.serverIp, ends.serverPort);
}

bool HoldsUnreadInput(curl_socket_t socket) noexcept {
    char byte = 0;
    return ::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) >= 0;
}

}  // namespace wirehub::http_client
