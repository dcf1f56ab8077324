#pragma once

#include "http/engine/connection/tcp_socket.h"
#include "http/engine/http1/receive_buffer.h"
#include "http/engine/http1/request_head.h"
#include "http/engine/http1/response_parser.h"

namespace wirehub::http::engine {

/// One HTTP/1.1 exchange on a connection that it has to itself. Closing or pooling it is the request's business.
class BoostBeastHttpTransport final : public vek::Implements<IHttpTransport> {
public:
    /// Throws what MakeRequestHead throws.
    BoostBeastHttpTransport(const TransportContext& context, vek::objptr_t<TcpSocket> socket, RequestForm form);
    ~BoostBeastHttpTransport() override;

    tasks::Async<> ReadAndIgnoreResponseBody() override;
    tasks::Async<> ReadReaponseHttpHeaders() override;
    tasks::Async<> ReadResponseHttpBody() override;
    tasks::Async<> WriteRequestHttpHeaders() override;
    tasks::Async<> WriteHttpRequestBody(vek::bytes_view_t piece, bool isLast) override;
    void StopTransport() noexcept override {}
    std::uint16_t GetStatusCode() const noexcept override { return m_status; }
    const HttpHeaders& GetResponseHeaders() const noexcept override { return m_headers; }
    HttpHeaders TakeResponseHeaders() noexcept override { return std::move(m_headers); }
    bool HasRequestBody() const noexcept override { return m_head.contentLength != 0; }
    bool IsMultiplexed() const noexcept override { return false; }
    vek::network::IpEndpoint GetServerEndpoint() const noexcept override { return m_socket->GetRemoteEndpoint(); }
    bool ExpectsContinue() const noexcept override { return m_head.expectsContinue; }
    bool CanReuseConnection() const noexcept override;
    bool HoldsUnreadInput() const noexcept override;

private:
    ResponseParser::Step Parse();
    tasks::Async<> Receive();

    /// The next piece of the body, valid until the next call; empty at the end.
    tasks::Async<vek::bytes_view_t> ReadBodyPiece();

    bool IsBodyDone() const noexcept;
    bool HasOpenedTunnel() const noexcept;
    void AnnounceBodySize();
    void TraceHead() const;

    const TransportContext m_context;
    const vek::TracerRef m_tracer;
    const vek::CancellationToken m_token;
    const vek::objptr_t<TcpSocket> m_socket;
    const RequestForm m_form;
    const RequestHead m_head;
    std::uint64_t m_bodyBytesSent = 0;
    ReceiveBuffer m_input;
    std::optional<ResponseParser> m_parser;
    std::uint16_t m_status = 0;
    HttpHeaders m_headers;  ///< Empty once taken.
    /// What the exchange reads of the headers after it may have given them away, copied while the head is read.
    vek::string_t m_contentEncoding;
    vek::string_t m_connection;
    bool m_peerClosed = false;
};

}  // namespace wirehub::http::engine
