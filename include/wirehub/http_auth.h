#pragma once

#include <vek/containers.h>
#include <vek/object.h>

namespace wirehub {

/// Made by vekCreateObject. It answers IHttpAuthSspi.
inline constexpr vek::clsid_t kHttpAuthSspiClassId = 0x13f7059b;

/// The client's side of one NTLM or Negotiate exchange, for one thread at a time. Tokens are Base64 text without the
/// scheme's name.
struct IHttpAuthenticator : vek::Interface<0x371f56ba> {
    virtual vek::string_t GetFirstToken() = 0;

    /// Answers the server's token, once. Throws when it cannot.
    virtual vek::string_t GetNextToken(vek::string_view_t challenge) = 0;
};

/// Lets the host log in on HTTP connections of its own.
struct IHttpAuthSspi : vek::Interface<0x34d95390> {
    /// `userName` is "user" or "DOMAIN\user", or empty for the user whom the host's impersonation services name.
    /// `password` is wide text: encrypted by the host's memory cryptor or, when it has none, plain with a terminator.
    /// Throws on failure. Negotiate may block while it asks the KDC.
    virtual vek::objptr_t<IHttpAuthenticator> CreateAuthenticator(const vek::wstring_t& userName,
                                                                  const vek::bytes_t& password,
                                                                  std::uint32_t useNegotiate,
                                                                  vek::wstring_view_t serviceClass,
                                                                  vek::wstring_view_t host) = 0;
};

}  // namespace wirehub
