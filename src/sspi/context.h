#pragma once

#include <vek/security_context.h>

#include "sspi/credentials.h"

struct gss_ctx_id_struct;

namespace wirehub::sspi {

/// What a client asks of a context besides authentication.
enum class Protection {
    kNone,
    kMessages,  ///< Integrity, confidentiality and the detection of replays.
};

/// One side of one authentication, and afterwards the keys of its messages. Empty until a step has succeeded.
/// One thread uses it at a time.
///
/// A step takes the peer's last token and gives the next one, which may be empty. It has established the context
/// unless its status is a failure or asks to continue.
class Context {
public:
    /// A client's step; the first has no input. `target` is "service/host", a Kerberos principal, or empty when it is
    /// not known, which leaves only NTLM. Kerberos may block while it asks the KDC for a ticket.
    Status Initiate(const Credentials& credentials, vek::wstring_view_t target, Protection protection,
                    vek::bytes_view_t input, vek::bytes_t& output);

    /// A server's step.
    Status Accept(const Credentials& credentials, vek::bytes_view_t input, vek::bytes_t& output);

    /// Gives the encrypted bytes in `data`, as many as the plain ones for any current cipher, and the rest in `token`.
    Status Encrypt(vek::bytes_view_t plain, vek::bytes_t& token, vek::bytes_t& data);

    /// Fails unless the message is authentic, new, and was encrypted.
    Status Decrypt(vek::bytes_view_t token, vek::bytes_view_t data, vek::bytes_t& plain);

    /// The client's name as its package shows it: "user@REALM" or "DOMAIN\user".
    Status GetUserName(vek::string_t& name) const;

    /// The realm or domain of that name.
    Status GetAuthorityName(vek::string_t& name) const;

    /// The local account that the package's rules map the client to.
    Status GetLocalUser(vek::security::Token& user) const;

    explicit operator bool() const noexcept { return m_handle != nullptr; }

private:
    static void Delete(gss_ctx_id_struct* handle) noexcept;

    bool UsesNtlm() const noexcept;
    Status EncryptWithNtlm(vek::bytes_view_t plain, vek::bytes_t& token, vek::bytes_t& data);

    platform::UniqueHandle<gss_ctx_id_struct, Delete> m_handle;
};

}  // namespace wirehub::sspi
