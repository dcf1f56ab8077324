#include "http/curl/request/request_parameters.h"

#include "vek/text/utf.h"

namespace wirehub::http_client {

HttpRequestDescription CurlRequestParameters::Describe(vek::string_view_t currentUrl) const {
    return {vek::text::Utf8ToUtf16(currentUrl), method, std::make_shared<const RequestOptions>(options)};
}

}  // namespace wirehub::http_client
