#include "http/engine/request/exchange_stage.h"

#include "http/common/status.h"
#include "http/common/trace_masking.h"
#include "http/engine/http1/boost_beast_http_transport.h"
#include "http/engine/http2/http2_session2.h"
#include "http/engine/network_error.h"
#include "tasks/task.h"
#include "vek/error/check.h"

namespace wirehub::http::engine {

using tasks::Async;

Async<> ExchangeStage::PerformRequest(const HttpRequestParameters& parameters, RequestForm form) {
    m_request.StopTransport();
    if (m_request.router && form == RequestForm::kOrigin) {
        return SendRequestAndReadHeaders(
            vek::MakeObject<Http2Session2>(m_request.MakeTransportContext(parameters), m_request.router), parameters);
    }
    m_request.connection->SetKeepAlive(false);
    return SendRequestAndReadHeaders(vek::MakeObject<BoostBeastHttpTransport>(
                                         m_request.MakeTransportContext(parameters), m_request.connection, form),
                                     parameters);
}

Async<> ExchangeStage::SendRequestAndReadHeaders(vek::objptr_t<IHttpTransport> transport,
                                                 const HttpRequestParameters& parameters) {
    m_request.StopTransport();
    m_request.transport = transport;
    m_request.progress.Reset();
    m_request.progress.SetBytesToSend(parameters.BodySize());

    VEK_TRACE_INFO(m_tracer) << "SendRequestAndReadHeaders";
    m_request.connectTimer.Stop();
    m_request.StopTransferMeasurement();
    m_request.timings.StartMeasurement(HttpRequestTimings::kRequestTransfer);
    m_unsentBody = nullptr;
    tasks::ScopedTimeout limit(m_request.scheduler, m_request.cancellation, m_tracer,
                               m_request.parameters.requestTimeout);

    co_await transport->WriteRequestHttpHeaders();
    bool bodyWaits = transport->ExpectsContinue();
    if (bodyWaits) {
        VEK_TRACE_INFO(m_tracer) << "Expect 100 Continue is set";
        bodyWaits = co_await ReadHeadOrSendBody(transport, parameters, limit);
    } else {
        co_await WriteRequestBody(parameters, limit);
        co_await ReadResponseHead(*transport);
    }

    for (;;) {
        const std::uint16_t code = transport->GetStatusCode();
        if (bodyWaits)
            VEK_TRACE_INFO(m_tracer) << "Got http response status (waited for 100continue) " << code;
        if (!status::IsInterim(code))
            break;
        if (code == status::kContinue && std::exchange(bodyWaits, false)) {
            VEK_TRACE_INFO(m_tracer) << "AsyncWriteHttpRequestBody (after 100-continue)";
            co_await WriteRequestBody(parameters, limit);
            VEK_TRACE_INFO(m_tracer) << "AsyncReadHttpHeaders (after 100-continue)";
        } else {
            VEK_TRACE_INFO(m_tracer) << "got enexpected 100-continue response. wait for next response part.";
        }
        co_await ReadResponseHead(*transport);
    }
}

Async<bool> ExchangeStage::ReadHeadOrSendBody(vek::objptr_t<IHttpTransport> transport,
                                              const HttpRequestParameters& parameters, tasks::ScopedTimeout& limit) {
    // A server need not send a 100 Continue at all (an HTTP/1.0 one never does); it then waits for the body as long
    // as we would wait for its answer.
    constexpr std::uint64_t kLongestWaitForContinueMs = 1000;

    const tasks::TaskScheduler& scheduler = m_request.scheduler.GetScheduler();
    const pplx::task<void> head = tasks::Spawn(scheduler, ReadHeadOf(transport));
    {
        const vek::CancellationSource patience(m_request.token);
        const tasks::ScopedTimeout wait(m_request.scheduler, patience, m_tracer, kLongestWaitForContinueMs);
        try {
            co_await tasks::Await(head, scheduler, patience.GetToken());
            co_return true;
        } catch (...) {
            if (head.is_done())
                throw;
        }
    }

    // The head is still being read, and is awaited on every path: it ends by itself once the connection is closed.
    std::exception_ptr unsent;
    if (!m_request.token.IsCancellationRequested()) {
        VEK_TRACE_INFO(m_tracer) << "No answer to the Expect 100-continue within " << kLongestWaitForContinueMs
                                 << " ms. Send the body";
        try {
            co_await WriteRequestBody(parameters, limit);
        } catch (...) {
            unsent = std::current_exception();
            if (m_request.connection)
                m_request.connection->Close();
        }
    }
    try {
        co_await tasks::Await(head, scheduler);
    } catch (const BoostErrorCodeException&) {
        if (unsent || m_unsentBody)
            std::rethrow_exception(unsent ? unsent : m_unsentBody);
        throw;
    }
    if (unsent)
        std::rethrow_exception(unsent);
    co_return false;
}

Async<> ExchangeStage::ReadHeadOf(vek::objptr_t<IHttpTransport> transport) {
    co_await transport->ReadReaponseHttpHeaders();
}

Async<> ExchangeStage::WriteRequestBody(const HttpRequestParameters& parameters, tasks::ScopedTimeout& limit) {
    IHttpTransport& transport = *m_request.transport;
    const streams::basic_istream& body = parameters.body;
    if (!transport.HasRequestBody() || !body) {
        VEK_TRACE_INFO(m_tracer) << "request doesnt have content"
                                 << (transport.HasRequestBody() ? "! but has content length " : "");
        co_return;
    }

    body.seek(0);
    const std::uint64_t size = parameters.BodySize();
    std::vector<std::uint8_t> buffer(std::min<std::uint64_t>(size, ChoosePieceSize(size)));
    for (std::uint64_t sent = 0; sent < size;) {
        limit.Restart();
        const std::size_t needRead = std::min<std::uint64_t>(size - sent, buffer.size());
        VEK_TRACE_INFO(m_tracer) << "ReadInputAndWriteHttpRequestBody iteration: needRead " << needRead
                                 << " bytes from user stream; contentLength " << size << " m_userInputBytesSent "
                                 << sent;
        const std::size_t count = co_await body.read(buffer.data(), needRead);
        VEK_REQUIRE(count != 0 && count <= needRead, vek::kMediaError, "The body ends before its size");
        const vek::bytes_view_t piece(buffer.data(), count);
        VEK_TRACE_DEBUG(m_tracer) << "> " << count << ' '
                                  << TraceContent{piece, m_request.client->canTraceProtectedMessage};

        sent += count;
        if (!co_await WriteBodyPiece(transport, piece, sent == size))
            co_return;
        VEK_TRACE_INFO(m_tracer) << "Writed " << count << " bytes from user stream";
        VEK_TRACE_INFO(m_tracer) << "IsEof " << body.streambuf()->is_eof() << ' ' << (sent == size);
        m_request.progress.AddSentBytes(count);
    }
    // The head of the response has the whole time-out too.
    limit.Restart();
}

Async<bool> ExchangeStage::WriteBodyPiece(IHttpTransport& transport, vek::bytes_view_t piece, bool isLast) {
    try {
        co_await transport.WriteHttpRequestBody(piece, isLast);
        co_return true;
    } catch (const BoostErrorCodeException& failure) {
        if (!failure.IsSendingCut())
            throw;
        m_unsentBody = std::current_exception();
    }
    VEK_TRACE_INFO(m_tracer) << "The peer takes no more of the body. Looking for its answer";
    co_return false;
}

Async<> ExchangeStage::ReadResponseHead(IHttpTransport& transport) {
    try {
        co_await transport.ReadReaponseHttpHeaders();
    } catch (const BoostErrorCodeException&) {
        if (!m_unsentBody)
            throw;
        VEK_TRACE_INFO(m_tracer) << "The peer has closed the connection without an answer";
        std::rethrow_exception(m_unsentBody);
    }
}

std::size_t ExchangeStage::ChoosePieceSize(std::uint64_t bodySize) const noexcept {
    constexpr std::size_t kSmallPiece = 16 * 1024;
    constexpr std::size_t kMediumPiece = 64 * 1024;
    constexpr std::size_t kLargePiece = 1024 * 1024;
    constexpr std::uint64_t kLargeBody = 20 * kLargePiece;

    if (const std::uint32_t configured = m_request.config.internalSendBufferSize.value_or(0))
        return configured;
    return bodySize > kLargeBody ? kLargePiece : bodySize > kMediumPiece ? kMediumPiece : kSmallPiece;
}

}  // namespace wirehub::http::engine
