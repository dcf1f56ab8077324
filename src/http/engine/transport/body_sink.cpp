#include "http/engine/transport/body_sink.h"

#include "tasks/task.h"
#include "vek/error/check.h"

namespace wirehub::http::engine {

BodySink::BodySink(const TransportContext& context, vek::string_view_t contentEncoding,
                   vek::string_view_t transferCoding)
    : m_context(context),
      m_decoder(ChooseDecoder(context, contentEncoding, transferCoding)),
      m_output(m_decoder ? context.receiveChunk : 0) {}

std::unique_ptr<IContentDecoder> BodySink::ChooseDecoder(const TransportContext& context,
                                                         vek::string_view_t contentEncoding,
                                                         vek::string_view_t transferCoding) {
    if (transferCoding.empty())
        return ChooseContentDecoder(context.tracer, context.parameters.useContentDecoders, contentEncoding);
    VEK_REQUIRE(!ChooseContentDecoder(context.tracer, context.parameters.useContentDecoders, contentEncoding),
                vek::kUnexpected, "The body is in a transfer coding and in a content coding to undo");
    auto decoder = ChooseContentDecoder(context.tracer, content_decoders::kAll, transferCoding);
    VEK_REQUIRE(decoder, vek::kUnexpected, "No decoder for the transfer coding ", transferCoding);
    return decoder;
}

tasks::Async<> BodySink::Write(vek::bytes_view_t piece) {
    if (piece.empty())
        co_return;
    if (m_decoder)
        co_await Decode(piece);
    else
        m_context.sink.sputn(piece.data(), piece.size());
    m_context.progress.AddReceivedBytes(piece.size());
    if (m_context.sink.is_full())
        co_await WaitForReader();
}

tasks::Async<> BodySink::Decode(vek::bytes_view_t input) {
    // Bytes behind the end of the compressed stream are dropped.
    for (bool more = true; more;) {
        VEK_TRACE_DEBUG(m_context.tracer) << "buffer size " << input.size();
        const DecodeResult step = m_decoder->Decompress(input, m_output);
        VEK_TRACE_DEBUG(m_context.tracer)
            << "decomressor processed " << step.inputBytesProcessed << " / " << input.size() << " produced "
            << step.outputBytesProduced << " isdone " << step.done;
        m_context.sink.sputn(m_output.data(), step.outputBytesProduced);
        VEK_TRACE_DEBUG(m_context.tracer) << "producer produced " << step.outputBytesProduced;

        input = input.subspan(step.inputBytesProcessed);
        m_insideStream = !step.done;
        more = !step.done && (!input.empty() || step.outputBytesProduced == m_output.size());
        if (m_context.sink.is_full())
            co_await WaitForReader();
    }
}

tasks::Async<> BodySink::WaitForReader() {
    co_await tasks::Await(m_context.sink.when_drained(), m_context.scheduler.GetScheduler(),
                          m_context.cancellation.GetToken());
}

void BodySink::Finish() const {
    VEK_REQUIRE(!m_insideStream, vek::kUnexpected, "The body ends in the middle of its compressed stream");
}

}  // namespace wirehub::http::engine
