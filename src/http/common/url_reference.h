#pragma once

#include "vek/network/url.h"

namespace wirehub::http {

/// The URL that `reference` names when it is found at `base`, by RFC 3986, section 5.2. The base has a host.
vek::string_t ResolveUrlReference(const vek::network::UrlComponents& base, vek::string_view_t reference);

}  // namespace wirehub::http
