#include "http/curl/request/debug_trace.h"

#include "http/common/trace_masking.h"

namespace wirehub::http_client {
namespace {

/// libcurl 7.88 drops what follows an answer without a body or the last chunk of one in the same read, keeps the
/// connection for the next request, and says so only here. What follows may be the start of a planted answer.
bool IsAboutDroppedBytes(vek::string_view_t text) noexcept {
    return text.starts_with("Excess found") || text.starts_with("Leftovers after chunking");
}

const char* DirectionOf(curl_infotype type) noexcept {
    return type == CURLINFO_HEADER_IN || type == CURLINFO_DATA_IN || type == CURLINFO_SSL_DATA_IN ? "< " : "> ";
}

}  // namespace

// The form "h2h3 [authorization: value]", in which libcurl lists HTTP/2 headers, is covered by the rule for headers.
vek::trace::Stream& operator<<(vek::trace::Stream& stream, MaskedLines lines) noexcept {
    for (vek::string_view_t rest = lines.text; !rest.empty();) {
        const vek::string_view_t line = rest.substr(0, std::min(rest.find('\n'), rest.size() - 1) + 1);
        rest.remove_prefix(line.size());
        const std::size_t url = line.find("://");
        if (url == line.npos || http::FindMaskedHeader(line) < url) {
            stream << http::TraceMaskedHeaders{line};
        } else {
            const std::size_t scheme = line.find_last_of(" '", url) + 1;
            stream << line.substr(0, scheme) << vek::network::MaskUrl(line.substr(scheme));
        }
    }
    return stream;
}

DebugTrace::DebugTrace(const RequestLog& log, vek::ITracerCategoryFilter* filter)
    : m_log(log), m_showsProtectedData(!filter || !filter->IsFiltered(filter->kProtectedData, 0)) {}

void DebugTrace::Configure(CurlHandles& curl) {
    curl.Set(CURLOPT_DEBUGFUNCTION, &OnDebug);
    curl.Set(CURLOPT_DEBUGDATA, this);
    // libcurl formats its account whether or not anybody reads it, so it is asked only when this record is wanted, or
    // while an answer may be followed by bytes that it would drop (TransferIo).
    auto record = vek::trace::RecordHolder::Open(m_log.tracer, vek::TraceLevel::kInfo);
    if (!record)
        return;
    vek::trace::Stream stream(record);
    (stream << m_log << " PrepareCurlRequest " << curl.Easy()).Commit();
    curl.Set(CURLOPT_VERBOSE, 1L);
}

int DebugTrace::OnDebug(CURL* easy, curl_infotype type, char* data, std::size_t size, void* self) noexcept {
    const DebugTrace& trace = *static_cast<const DebugTrace*>(self);
    const vek::string_view_t bytes(data, size);
    const vek::string_view_t text = bytes.substr(0, size - bytes.ends_with('\n'));
    if (type == CURLINFO_TEXT && IsAboutDroppedBytes(text)) {
        TRACE_REQUEST(INFO, trace.m_log) << " the connection closes after this transfer: bytes follow the answer";
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    }
    if (type == CURLINFO_TEXT) {
        trace.TraceRemark(text);
    } else if (type == CURLINFO_HEADER_IN || type == CURLINFO_HEADER_OUT) {
        TRACE_REQUEST(INFO, trace.m_log) << " CURL: HEADER: " << DirectionOf(type) << MaskedLines{text};
    } else {
        TRACE_REQUEST(DEBUG, trace.m_log) << " CURL: " << DirectionOf(type) << '(' << size << "b)\t"
                                          << http::TraceContent{vek::AsBytes(bytes), trace.m_showsProtectedData};
    }
    return 0;
}

void DebugTrace::TraceRemark(vek::string_view_t text) const noexcept {
    constexpr vek::string_view_t kUserMarker = "with user '";
    if (const std::size_t marker = text.find(kUserMarker); marker != text.npos && !m_showsProtectedData)
        TRACE_REQUEST(INFO, m_log) << " CURL: " << text.substr(0, marker) << kUserMarker << "???" << '\'';
    else
        TRACE_REQUEST(INFO, m_log) << " CURL: " << MaskedLines{text};
}

}  // namespace wirehub::http_client
