#pragma once

#include <vek/containers.h>

namespace wirehub::url_normalizer {

/// Appends the plain form of a URL: scheme, host, port, path and query, in lower case and a fixed escaping.
vek::result_t AppendPlainForm(vek::string_view_t url, vek::string_t& out);

}  // namespace wirehub::url_normalizer
