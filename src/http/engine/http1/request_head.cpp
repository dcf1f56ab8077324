/*
 * Turns a request's URL and parameters into the text of an HTTP/1.1 head. MakeRequestHead lays
 * down default fields, puts the caller's over them, settles the body's length and then writes it
 * all in one pass. The field list holds views, so each string it names has to live until AppendTo
 * has copied it. The framing is checked on the finished list, after the last change to it.
 */
#include "http/engine/http1/request_head.h"

#include <boost/container/small_vector.hpp>

#include <algorithm>

#include "http/common/headers.h"
#include "vek/error/check.h"
#include "vek/text/ascii.h"

namespace wirehub::http::engine {
namespace {

constexpr std::uint64_t kLargestUnannouncedBody = 10 * 1024 * 1024;
constexpr vek::string_view_t kContinue = "100-continue";
constexpr vek::string_view_t kLineEnd = "\r\n";

/// One field for each name, in the order in which they were last set. The texts are borrowed.
class Fields {
public:
    // A field that is set again moves to the back with its new spelling: Host, Accept, User-Agent
    // and then a caller's "accept" leave Host, User-Agent, accept.
    void Set(vek::string_view_t name, vek::string_view_t value) {
        const auto named = [name](const Field& field) { return vek::text::EqualsNoCase(field.first, name); };
        m_fields.erase(std::remove_if(m_fields.begin(), m_fields.end(), named), m_fields.end());
        m_fields.emplace_back(name, value);
    }

    std::optional<vek::string_view_t> Find(vek::string_view_t name) const noexcept {
        for (const auto& [fieldName, value] : m_fields) {
            if (vek::text::EqualsNoCase(fieldName, name))
                return value;
        }
        return std::nullopt;
    }

    void AppendTo(vek::CompactString& text) const {
        for (const auto& [name, value] : m_fields)
            text.append(name).append(": ").append(value).append(kLineEnd);
    }

private:
    using Field = std::pair<vek::string_view_t, vek::string_view_t>;

    /// Room for the fields of a usual request, which then need no allocation.
    static constexpr std::size_t kUsualCount = 12;

    boost::container::small_vector<Field, kUsualCount> m_fields;
};

vek::string_t MakeTarget(const RequestUrl& url, RequestForm form) {
    // The target of a CONNECT names the port even where it is the scheme's default.
    if (form == RequestForm::kConnect)
        return vek::trace::ToText(WithoutZone(url.Host()), ':', url.Port());
    // A plain http URL goes to a proxy in full, so that the proxy learns the server from it.
    return form == RequestForm::kProxy && !url.IsHttps() ? url.AbsoluteUrl() : url.RequestTarget();
}

std::uint64_t RequireHonestFraming(const Fields& fields, const HttpRequestParameters& parameters) {
    VEK_REQUIRE(!fields.Find(header::kTransferEncoding), vek::kInvalidArgument, "A request body is never sent chunked");
    // Without the field the length counts as 0, as HTTP/1.1 reads a request with neither framing
    // field.
    return RequireHonestLength(parameters, fields.Find(header::kContentLength).value_or("0"));
}

}  // namespace

RequestHead MakeRequestHead(vek::TracerRef tracer, const RequestUrl& url, const HttpRequestParameters& parameters,
                            RequestForm form) {
    constexpr std::size_t kUsualSize = 512;

    const bool isConnect = form == RequestForm::kConnect;
    const vek::string_view_t method = isConnect ? "CONNECT" : HttpMethodToText(parameters.method);
    VEK_REQUIRE(!method.empty(), vek::kUnexpected, "Unknown method ", parameters.method);
    const vek::string_t target = MakeTarget(url, form);
    const vek::string_t host = isConnect ? target : url.Authority();
    VEK_TRACE_INFO(tracer) << "ConvertToBeastRequest: new request " << method << ' ' << target;

    Fields fields;
    fields.Set(header::kHost, host);
    if (!isConnect)
        fields.Set(header::kAccept, "*/*");
    fields.Set(header::kUserAgent, "pplx_http_client");
    // AppendTo writes values as they are: a line break let through here would start a field of its
    // own.
    RequireValidHeaders(parameters.headers);
    for (const HttpHeaderItem& item : parameters.headers)
        fields.Set(item.name, vek::text::Trim(item.value));

    const std::uint64_t bodySize = parameters.BodySize();
    // Declared out here because the field list keeps a view of it until AppendTo runs.
    const std::string bodySizeText = std::to_string(bodySize);
    // This replaces a length given by the caller; the next test then finds the field and adds
    // none.
    if (parameters.bodyIsWithheld)
        fields.Set(header::kContentLength, "0");
    if (!isConnect && parameters.HasBody() && !fields.Find(header::kContentLength)) {
        if (!parameters.body.streambuf()->has_size()) {
            VEK_TRACE_ERROR(tracer) << "cant get content-length for request";
            VEK_THROW(vek::kInvalidArgument);
        }
        fields.Set(header::kContentLength, bodySizeText);
    }
    // A body of exactly 10485760 bytes goes without the field; one of 10485761 gets it, in place
    // of any Expect of the caller's.
    if (bodySize > kLargestUnannouncedBody) {
        VEK_TRACE_INFO(tracer) << "Request size is large (" << bodySize << ") expect 100-continue is set";
        fields.Set(header::kExpect, kContinue);
    }

    RequestHead head;
    head.contentLength = RequireHonestFraming(fields, parameters);
    head.expectsContinue = fields.Find(header::kExpect) == kContinue;
    head.text.reserve(kUsualSize);
    head.text.append(method).append(" ").append(target).append(" HTTP/1.1").append(kLineEnd);
    fields.AppendTo(head.text);
    head.text.append(kLineEnd);
    return head;
}

}  // namespace wirehub::http::engine
