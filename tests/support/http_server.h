#pragma once

#include <openssl/types.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/descriptor.h"
#include "support/pki.h"

namespace wirehub::test {

/// A request as a server saw it.
struct SeenRequest {
    std::string method;
    std::string target;
    std::string head;  ///< Whole, with its empty line.
    std::string body;
    std::size_t connection = 0;  ///< 0 for the first connection that the server accepted.
    std::string sni;
    bool resumed = false;

    /// The value of the first header of that name, in any case.
    std::optional<std::string> Header(std::string_view name) const;
};

/// A whole response with a Content-Length. Each line of `headers` ends in "\r\n".
std::string Reply(int status, std::string_view body = {}, std::string_view headers = {});

class HttpServer;

/// The server's side of one connection. Its operations block, and give up when the client or the server goes.
class HttpConnection {
public:
    /// Both add the request to the record of the server. ReadRequest answers an "Expect: 100-continue".
    std::optional<SeenRequest> ReadRequest() { return Read(true); }
    std::optional<SeenRequest> ReadHead() { return Read(false); }

    /// Fewer bytes when the client goes first.
    std::string ReadBytes(std::size_t count);

    bool Send(std::string_view bytes);

    /// Sends in pieces with short pauses, so that the client most likely reads them apart.
    bool SendInPieces(std::string_view bytes, std::size_t pieceSize);

    /// Stalls until the client closes the connection, and returns what it sent meanwhile.
    std::string WaitForClose() { return ReadBytes(SIZE_MAX); }

    /// Stalls without reading until the server goes.
    void Hang();

    /// Makes the connection end with a reset, or with no TLS close_notify, in place of an orderly close.
    void Reset();
    void SkipCloseNotify() { m_orderly = false; }

    /// Goes on in TLS with the server's certificate, as after a CONNECT. See HttpServerOptions::tlsOnAccept.
    bool StartTls();

    std::size_t Index() const { return m_index; }
    SSL* Ssl() const { return m_ssl.get(); }
    int Socket() const { return m_socket; }

private:
    friend class HttpServer;

    HttpConnection(HttpServer& server, int socket, std::size_t index)
        : m_server(server), m_socket(socket), m_index(index) {}

    std::optional<SeenRequest> Read(bool withBody);
    bool Receive();

    HttpServer& m_server;
    const int m_socket;
    const std::size_t m_index;
    std::shared_ptr<SSL> m_ssl;
    std::string m_input;
    bool m_orderly = true;
};

struct HttpServerOptions {
    std::optional<PemFiles> tls;
    bool tlsOnAccept = true;
    std::function<void(SSL_CTX*)> configureTls;

    std::string address = "127.0.0.1";  ///< IPv4.
    std::uint16_t port = 0;             ///< 0 takes a free one.
};

/// A server on loopback that does as it is told, on a thread for each connection.
class HttpServer {
public:
    /// Runs once for each connection, which is closed when it returns.
    using Script = std::function<void(HttpConnection&)>;

    /// Gives the bytes that answer one request. Connections are kept alive.
    using Responder = std::function<std::string(const SeenRequest&)>;

    explicit HttpServer(Script script, HttpServerOptions options = {});
    explicit HttpServer(Responder responder, HttpServerOptions options = {});
    ~HttpServer();

    std::uint16_t Port() const { return m_options.port; }

    /// With the host "localhost" for TLS, else with the address.
    std::string Url(std::string_view target = "/") const;

    std::vector<SeenRequest> Requests() const;
    std::size_t Connections() const;
    std::size_t EndedConnections() const;

    [[nodiscard]] bool WaitForRequests(std::size_t count) const;
    [[nodiscard]] bool WaitForConnections(std::size_t count) const;
    [[nodiscard]] bool WaitForEndedConnections(std::size_t count) const;

private:
    friend class HttpConnection;

    void Accept();
    void Serve(int socket, std::size_t index);
    void Change(const std::function<void()>& change);
    bool WaitFor(const std::function<bool()>& condition) const;

    const Script m_script;
    HttpServerOptions m_options;
    std::shared_ptr<SSL_CTX> m_tls;
    platform::Descriptor m_listener;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<platform::Descriptor> m_sockets;
    std::vector<SeenRequest> m_requests;
    std::size_t m_ended = 0;
    bool m_stopping = false;

    std::vector<std::thread> m_workers;
    std::thread m_acceptor;
};

}  // namespace wirehub::test
