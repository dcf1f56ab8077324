/*
 * Runs a small blocking HTTP/1.1 or TLS server, whose behaviour a script or a responder decides.
 * One thread accepts connections and starts a worker for each, which does the TLS handshake if
 * asked, runs the script and closes the socket. Requests, sockets and counters are shared between
 * the workers and the test under one mutex. They are altered through Change, which wakes the
 * waiting methods. The destructor stops accepting first, then shuts the connections down, then
 * joins the workers.
 */
#include "support/http_server.h"

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>

#include <csignal>
#include <sstream>

#include "support/expect.h"
#include "vek/text/ascii.h"

namespace wirehub::test {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kHeadEnd = "\r\n\r\n";
constexpr int kOn = 1;

void Require(bool condition, const char* what) {
    if (!condition)
        throw std::system_error(errno, std::generic_category(), what);
}

std::shared_ptr<SSL_CTX> MakeTlsContext(const HttpServerOptions& options) {
    std::shared_ptr<SSL_CTX> context(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
    // Level 0 lifts OpenSSL's minimum strengths, so that a test can also offer weak keys or old
    // algorithms.
    SSL_CTX_set_security_level(context.get(), 0);
    Require(SSL_CTX_use_certificate_chain_file(context.get(), options.tls->chain.c_str()) == 1 &&
                SSL_CTX_use_PrivateKey_file(context.get(), options.tls->key.c_str(), SSL_FILETYPE_PEM) == 1,
            "the server's certificate");
    // Comes last, so that it can override what was set above.
    if (options.configureTls)
        options.configureTls(context.get());
    return context;
}

}  // namespace

std::optional<std::string> SeenRequest::Header(std::string_view name) const {
    std::istringstream lines(head);
    for (std::string line; std::getline(lines, line);) {
        // getline leaves the '\r' at the end of the line, hence its place among the trimmed
        // characters.
        if (vek::text::StartsWithNoCase(line, std::string(name) + ':'))
            return std::string(vek::text::Trim(std::string_view(line).substr(name.size() + 1), " \r"));
    }
    return std::nullopt;
}

std::string Reply(int status, std::string_view body, std::string_view headers) {
    std::ostringstream text;
    // The last line end makes the empty line after the headers. Reply(200, "ok") gives "HTTP/1.1
    // 200 Status\r\nContent-Length: 2\r\n\r\nok".
    text << "HTTP/1.1 " << status << " Status\r\nContent-Length: " << body.size() << kLineEnd << headers << kLineEnd
         << body;
    return text.str();
}

// Appends what has arrived to m_input. An orderly close and an error both give false.
bool HttpConnection::Receive() {
    char buffer[65536];
    const auto count = m_ssl ? SSL_read(Ssl(), buffer, sizeof buffer) : ::recv(m_socket, buffer, sizeof buffer, 0);
    if (count > 0)
        m_input.append(buffer, count);
    return count > 0;
}

std::string HttpConnection::ReadBytes(std::size_t count) {
    // Bytes beyond `count` stay in m_input for the next read. With SIZE_MAX the loop ends only
    // when Receive fails, and substr then takes whatever there is.
    while (m_input.size() < count && Receive()) {
    }
    std::string bytes = m_input.substr(0, count);
    m_input.erase(0, count);
    return bytes;
}

std::optional<SeenRequest> HttpConnection::Read(bool withBody) {
    while (m_input.find(kHeadEnd) == m_input.npos) {
        if (!Receive())
            return std::nullopt;
    }
    // With the empty line found at 30 the head is 34 bytes long. What was received after it
    // remains in m_input as the body or the next request.
    SeenRequest request{.head = ReadBytes(m_input.find(kHeadEnd) + kHeadEnd.size()), .connection = m_index};
    std::istringstream(request.head) >> request.method >> request.target;
    if (m_ssl) {
        const char* sni = SSL_get_servername(Ssl(), TLSEXT_NAMETYPE_host_name);
        request.sni = sni ? sni : "";
        request.resumed = SSL_session_reused(Ssl());
    }
    if (withBody) {
        // A client that waits for this holds its body back, so reading first would leave both
        // sides waiting. ReadHead sends nothing and leaves the body to the script.
        if (request.Header("Expect") == "100-continue")
            Send("HTTP/1.1 100 Continue\r\n\r\n");
        request.body = ReadBytes(std::stoull(request.Header("Content-Length").value_or("0")));
    }
    // Recorded after the body and before any answer, so a test that has its answer finds the
    // request in Requests().
    m_server.Change([&] { m_server.m_requests.push_back(request); });
    return request;
}

bool HttpConnection::Send(std::string_view bytes) {
    while (!bytes.empty()) {
        const auto count = m_ssl ? SSL_write(Ssl(), bytes.data(), static_cast<int>(bytes.size()))
                                 : ::send(m_socket, bytes.data(), bytes.size(), 0);
        if (count <= 0)
            return false;
        bytes.remove_prefix(count);
    }
    return true;
}

bool HttpConnection::SendInPieces(std::string_view bytes, std::size_t pieceSize) {
    constexpr std::chrono::microseconds kPause{200};
    // The last piece may be shorter: 10 bytes in pieces of 4 go out as 4, 4 and 2. `pieceSize`
    // must not be 0, or the loop would make no progress.
    for (; !bytes.empty(); bytes.remove_prefix(std::min(pieceSize, bytes.size()))) {
        if (!Send(bytes.substr(0, pieceSize)))
            return false;
        std::this_thread::sleep_for(kPause);
    }
    return true;
}

void HttpConnection::Hang() {
    // Only the server's destructor ends this wait; a client that closes does not.
    std::unique_lock lock(m_server.m_mutex);
    m_server.m_changed.wait(lock, [this] { return m_server.m_stopping; });
}

void HttpConnection::Reset() {
    // With a linger time of 0 the later close of the socket sends a reset and drops unsent data.
    // Nothing happens until the script returns.
    const linger abortive{.l_onoff = 1, .l_linger = 0};
    ::setsockopt(m_socket, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    SkipCloseNotify();
}

bool HttpConnection::StartTls() {
    m_ssl.reset(SSL_new(m_server.m_tls.get()), SSL_free);
    // The SSL object does not own the descriptor set here; Serve still closes it. The handshake
    // reads from the socket and not from m_input, so the client must not send its hello before it
    // has the plain reply.
    SSL_set_fd(Ssl(), m_socket);
    return SSL_accept(Ssl()) == 1;
}

HttpServer::HttpServer(Responder responder, HttpServerOptions options)
    : HttpServer(
          [responder](HttpConnection& connection) {
              // The responder is shared by all connections and may run on several threads at once,
              // so state that it captures needs its own lock.
              while (const std::optional<SeenRequest> request = connection.ReadRequest())
                  connection.Send(responder(*request));
          },
          std::move(options)) {}

HttpServer::HttpServer(Script script, HttpServerOptions options)
    : m_script(std::move(script)),
      m_options(std::move(options)),
      m_tls(m_options.tls ? MakeTlsContext(m_options) : nullptr),
      m_listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{AF_INET, htons(m_options.port), {::inet_addr(m_options.address.c_str())}};
    socklen_t size = sizeof address;
    ::setsockopt(m_listener.Get(), SOL_SOCKET, SO_REUSEADDR, &kOn, sizeof kOn);
    Require(::bind(m_listener.Get(), reinterpret_cast<sockaddr*>(&address), size) == 0, "bind");
    Require(::listen(m_listener.Get(), SOMAXCONN) == 0, "listen");
    ::getsockname(m_listener.Get(), reinterpret_cast<sockaddr*>(&address), &size);
    // For port 0 the system has picked one at bind; Port() and Url() give it from here on.
    m_options.port = ntohs(address.sin_port);
    // Started last, because Accept uses the members set up above.
    m_acceptor = std::thread(&HttpServer::Accept, this);
}

HttpServer::~HttpServer() {
    ::shutdown(m_listener.Get(), SHUT_RDWR);
    // Once the acceptor has ended, m_sockets and m_workers no longer grow, so the steps below
    // reach every connection.
    m_acceptor.join();
    Change([this] {
        // Set together with the shutdown of the sockets: the one frees workers in Hang, the other
        // those blocked in a read or write.
        m_stopping = true;
        for (const platform::Descriptor& socket : m_sockets)
            ::shutdown(socket.Get(), SHUT_RDWR);
    });
    for (std::thread& worker : m_workers)
        worker.join();
}

void HttpServer::Accept() {
    // The workers inherit this, so that writing to a client that has gone merely fails.
    sigset_t brokenPipe;
    ::sigemptyset(&brokenPipe);
    ::sigaddset(&brokenPipe, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &brokenPipe, nullptr);

    // Shutting the listener down makes accept4 fail, which ends the loop.
    for (int socket; (socket = ::accept4(m_listener.Get(), nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
        ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &kOn, sizeof kOn);
        // The socket is stored before its worker starts, because Serve finds it by index. Both
        // vectors grow in step, so m_workers.size() is that index.
        Change([&] { m_sockets.emplace_back(socket); });
        m_workers.emplace_back(&HttpServer::Serve, this, socket, m_workers.size());
    }
}

void HttpServer::Serve(int socket, std::size_t index) {
    HttpConnection connection(*this, socket, index);
    // After a failed handshake the script does not run, but the connection still counts as ended.
    if (!m_tls || !m_options.tlsOnAccept || connection.StartTls()) {
        m_script(connection);
        if (connection.m_ssl && connection.m_orderly)
            SSL_shutdown(connection.Ssl());
    }
    Change([&] {
        // The slot is closed and not erased, so that the other indices hold and Connections()
        // still counts it.
        m_sockets[index].Close();
        ++m_ended;
    });
}

std::string HttpServer::Url(std::string_view target) const {
    return (m_tls ? "https://localhost" : "http://" + m_options.address) + ':' + std::to_string(Port()) +
           std::string(target);
}

std::vector<SeenRequest> HttpServer::Requests() const {
    const std::lock_guard lock(m_mutex);
    return m_requests;
}

std::size_t HttpServer::Connections() const {
    const std::lock_guard lock(m_mutex);
    return m_sockets.size();
}

std::size_t HttpServer::EndedConnections() const {
    const std::lock_guard lock(m_mutex);
    return m_ended;
}

bool HttpServer::WaitForRequests(std::size_t count) const {
    return WaitFor([&] { return m_requests.size() >= count; });
}

bool HttpServer::WaitForConnections(std::size_t count) const {
    return WaitFor([&] { return m_sockets.size() >= count; });
}

bool HttpServer::WaitForEndedConnections(std::size_t count) const {
    return WaitFor([&] { return m_ended >= count; });
}

// `change` runs with the mutex held and must not call a method that locks it, such as Requests().
void HttpServer::Change(const std::function<void()>& change) {
    const std::lock_guard lock(m_mutex);
    change();
    m_changed.notify_all();
}

bool HttpServer::WaitFor(const std::function<bool()>& condition) const {
    std::unique_lock lock(m_mutex);
    // False when kPatience runs out first. The condition is checked under the lock, so it reads
    // the members directly.
    return m_changed.wait_for(lock, kPatience, condition);
}

}  // namespace wirehub::test
