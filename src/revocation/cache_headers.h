#pragma once

#include <vek/date_time.h>
#include <vek/tracer.h>
#include <wirehub/http_types.h>

namespace wirehub::revocation {

/// What a server says about keeping its answer.
struct CacheHeaders {
    vek::string_t etag;
    std::uint32_t maxAge = 0;  ///< Seconds; 0 for none.
};

/// Reads Cache-Control and ETag; of several, the last counts. `now` is only traced.
CacheHeaders ParseCacheHeaders(vek::ITracer* tracer, vek::datetime::DateTime now, const HttpHeaders& headers);

}  // namespace wirehub::revocation
