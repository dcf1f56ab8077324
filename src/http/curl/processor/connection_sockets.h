#pragma once

#include <curl/curl.h>

#include <string>
#include <unordered_map>

namespace wirehub::http_client {

/// The two ends of a connection, as libcurl names them to a transfer before its request goes.
struct ConnectionEnds {
    const char* serverIp;
    int serverPort;
    const char* localIp;
    int localPort;
};

/// The sockets of the connections that libcurl keeps, known by their ends: libcurl tells a transfer that reuses a
/// connection where it leads, but not which socket it runs on. Used on the processing thread only.
class ConnectionSockets {
public:
    /// A new connection runs on `socket`; a connection that ran on it before has gone.
    void Note(curl_socket_t socket, const ConnectionEnds& ends);

    /// The socket of a connection that has been noted and is still open, or CURL_SOCKET_BAD.
    curl_socket_t Find(const ConnectionEnds& ends) const noexcept;

    /// The connection on `socket` has been upgraded to HTTP/2, which leaves frames for any of its transfers to read.
    void NoteMultiplexing(curl_socket_t socket) noexcept;
    bool Multiplexes(curl_socket_t socket) const noexcept;

private:
    struct Connection {
        curl_socket_t socket;
        bool multiplexes;
    };

    static std::string KeyOf(const ConnectionEnds& ends);

    std::unordered_map<std::string, Connection> m_sockets;
    std::unordered_map<curl_socket_t, std::string> m_keys;  ///< No more than one entry for each socket.
};

/// Whether `socket` is a connection between these ends. Two open sockets have never the same.
bool Joins(curl_socket_t socket, const ConnectionEnds& ends) noexcept;

/// Whether bytes wait on a socket that nobody has asked for, or its stream has ended.
bool HoldsUnreadInput(curl_socket_t socket) noexcept;

}  // namespace wirehub::http_client
