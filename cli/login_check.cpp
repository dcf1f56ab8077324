/*
 * Finds out whether the current user can log in by making an authenticator for the URL's host, and
 * turns an exception on the way into advice for the user.
 */
#include "cli/login_check.h"

#include <wirehub/http_auth.h>

#include "vek/network/url.h"
#include "vek/text/utf.h"

namespace wirehub::cli {

std::string FindMissingLogin(const host::Host& host, http_client::AuthorizationKind kind, std::string_view url) {
    using enum http_client::AuthorizationKind;
    // Other kinds get the empty answer without a look at the URL or the host.
    if (kind != kNtlm && kind != kNegotiate)
        return "";
    // The module's own first step: the very credentials that a request would make.
    try {
        const vek::wstring_t name = vek::text::ToWide(vek::network::ParseUrl(url).host);
        // The authenticator is dropped at once; what counts is whether making it throws.
        host.Create<IHttpAuthSspi>(kHttpAuthSspiClassId)
            ->CreateAuthenticator({}, {}, kind == kNegotiate, u"HTTPS", name);
        return "";
    } catch (...) {
        return kind == kNegotiate ? "the current user has no Kerberos ticket for the server: run kinit, or give --user"
                                  : "the current user has no NTLM credentials: give --user";
    }
}

}  // namespace wirehub::cli
