#pragma once

#include <wirehub/proxy_settings.h>

// The texts in which the system names proxies. Blanks and semicolons separate entries; a text that the URL parser
// rejects throws.

namespace wirehub::proxy {

/// The proxy for `url` from "host:port" or "http=host:port;https=host:port". Its address is empty when there is none.
ProxySettings ParseIeProxyForUrl(vek::wstring_view_t text, vek::wstring_view_t url);

/// The usable entries of a list, each "[name=][scheme://]host[:port]".
ProxyList ParseProxyList(vek::wstring_view_t text);

/// Whether an entry is the host of `url`, "*" and an end of it, or "<local>" for a name without dots.
bool IsBypassedByList(vek::wstring_view_t list, vek::wstring_view_t url);

}  // namespace wirehub::proxy
