#pragma once

#include "http/curl/curl_handles.h"
#include "http/curl/trace.h"

namespace wirehub::http_client {

/// Header lines or libcurl's remarks, without the logins in their headers and URLs.
struct MaskedLines {
    vek::string_view_t text;
};

vek::trace::Stream& operator<<(vek::trace::Stream& stream, MaskedLines lines) noexcept;

/// Turns libcurl's account of a transfer into trace records.
class DebugTrace {
public:
    /// `filter` may be null.
    DebugTrace(const RequestLog& log, vek::ITracerCategoryFilter* filter);

    void Configure(CurlHandles& curl);

    /// Whether user names and the bytes of bodies may be shown.
    bool CanTraceProtectedMessage() const noexcept { return m_showsProtectedData; }

private:
    static int OnDebug(CURL* easy, curl_infotype type, char* data, std::size_t size, void* self) noexcept;
    void TraceRemark(vek::string_view_t text) const noexcept;

    const RequestLog m_log;
    const bool m_showsProtectedData;
};

}  // namespace wirehub::http_client
