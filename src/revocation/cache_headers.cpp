/*
 * Picks the ETag and the max-age out of HTTP response headers in one pass, leaving each
 * Cache-Control value to ReadMaxAge, whose empty result means that it brought no usable number.
 */
#include "revocation/cache_headers.h"

#include <optional>

#include "revocation/trace_tag.h"
#include "vek/datetime/date_time.h"
#include "vek/text/ascii.h"
#include "vek/text/parse_number.h"
#include "vek/trace/trace.h"

namespace wirehub::revocation {
namespace {

using vek::text::EqualsNoCase;

constexpr vek::string_view_t kMaxAge = "max-age=";

std::optional<std::uint32_t> ReadMaxAge(vek::ITracer* tracer, vek::datetime::DateTime now, vek::string_view_t value) {
    VEK_TRACE_INFO(tracer) << kHttpClientTag << " Found Cache-Control header: " << value;
    // Only traced: such a value holds no max-age, so the function returns empty just below.
    if (EqualsNoCase(value, "no-cache"))
        VEK_TRACE_INFO(tracer) << kHttpClientTag << " Cache-Control: use conditional get";
    const std::size_t directive = value.find(kMaxAge);
    if (directive == value.npos)
        return {};

    const vek::string_view_t rest = value.substr(directive + kMaxAge.size());
    // The number ends at the first character that is not a digit: "public, max-age=600,
    // must-revalidate" gives 600. When the digits run to the end, npos makes substr take all of
    // the rest.
    const auto seconds = vek::text::ParseUInt32(rest.substr(0, rest.find_first_not_of("0123456789")));
    if (!seconds) {
        VEK_TRACE_ERROR(tracer) << kHttpClientTag << " Cache-Control: error parsing " << value;
        return {};
    }
    VEK_TRACE_INFO(tracer) << kHttpClientTag << " Cache-Control: use custom max age " << value << " (" << seconds.value
                           << " sec ) verifyAfter " << now + std::chrono::seconds(seconds.value);
    return seconds.value;
}

}  // namespace

CacheHeaders ParseCacheHeaders(vek::ITracer* tracer, vek::datetime::DateTime now, const HttpHeaders& headers) {
    CacheHeaders found;
    for (const auto& [name, value] : headers) {
        if (EqualsNoCase(name, "Cache-Control")) {
            // A header without a usable max-age keeps what an earlier one gave: "max-age=60"
            // followed by "no-cache" still yields 60.
            found.maxAge = ReadMaxAge(tracer, now, value).value_or(found.maxAge);
        } else if (EqualsNoCase(name, "ETag")) {
            found.etag = value;
            VEK_TRACE_INFO(tracer) << kHttpClientTag << "Found ETag: " << value;
        }
    }
    return found;
}

}  // namespace wirehub::revocation
