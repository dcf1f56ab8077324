#pragma once

#include "http/engine/transport/http_transport.h"

namespace wirehub::http::engine {

/// The header list of an HTTP/2 request. It borrows the texts of the caller's headers.
class RequestFields {
public:
    struct Field {
        vek::string_view_t name;
        vek::string_view_t value;
    };

    /// Throws for an unknown method, a line break, a body of unknown size, and a Content-Length that is not its size.
    RequestFields(const RequestUrl& url, const HttpRequestParameters& parameters);
    RequestFields(const RequestFields&) = delete;
    RequestFields& operator=(const RequestFields&) = delete;

    std::span<const Field> List() const noexcept { return m_list; }
    std::uint64_t ContentLength() const noexcept { return m_contentLength; }

private:
    void AnnounceLength(const HttpRequestParameters& parameters);

    const vek::string_t m_path;
    const vek::string_t m_authority;
    std::string m_lengthText;
    std::uint64_t m_contentLength = 0;
    std::vector<Field> m_list;
};

}  // namespace wirehub::http::engine
