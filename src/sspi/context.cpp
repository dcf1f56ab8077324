/*
 * Wraps one GSS-API security context for Kerberos, NTLM or Negotiate. Initiate or Accept is called
 * with each token from the peer until the context is established, and each call hands back the
 * token to send. After that Encrypt splits a message into a token and data, and Decrypt joins them
 * again. The name queries describe the initiator, whichever side asks. Negotiate can settle on
 * either package, so the later steps ask the context itself which one is in use.
 */
#include "sspi/context.h"

#include "platform/identity.h"
#include "sspi/gss.h"
#include "vek/scope_exit.h"
#include "vek/text/utf.h"

namespace wirehub::sspi {
namespace {

// These flags are only a request; whether a message was really encrypted is checked for each one
// by RequireEncryption.
constexpr OM_uint32 kMessageProtection = GSS_C_INTEG_FLAG | GSS_C_CONF_FLAG | GSS_C_REPLAY_FLAG;
constexpr std::size_t kNtlmSignatureSize = 16;

// The library insists on a target, and NTLM on one that is a service on a host.
constexpr vek::string_view_t kUnknownTarget = "host@invalid";

// For Kerberos, "alice" and "http/web@REALM" are imported whole as principals, while "http/web"
// becomes the host-based "http@web". NTLM drops the realm, so "http/web@REALM" also gives
// "http@web", and plain "alice" falls back to the placeholder, as does an empty target for any
// package.
Status ImportTarget(Package package, vek::wstring_view_t target, gss::Name& name) {
    vek::string_t text = vek::text::Utf16ToUtf8(target);
    const std::size_t slash = text.find('/');
    const std::size_t realm = text.find('@');
    if (!text.empty() && package != Package::kNtlm && (slash == text.npos || realm != text.npos))
        return gss::ImportName(text, GSS_C_NT_USER_NAME, name);

    // A character that is not found has the position npos, the largest value. So the comparison
    // holds for a slash without a realm and fails when there is no slash.
    text = slash < realm ? text.substr(0, realm).replace(slash, 1, "@") : vek::string_t(kUnknownTarget);
    return gss::ImportName(text, GSS_C_NT_HOSTBASED_SERVICE, name);
}

Status GetClient(gss_ctx_id_t context, gss::Name& name) noexcept {
    gss_name_t client = GSS_C_NO_NAME;
    const Status status =
        gss::Call(gss_inquire_context, context, &client, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // The library allocates the name, and from here on `name` frees it.
    name.reset(client);
    return status;
}

/// A package may fall back to signing alone without calling that a failure.
Status RequireEncryption(Status status, int encrypted) noexcept {
    // A real failure keeps its own status; only a success without encryption is replaced.
    return status.Failed() || encrypted ? status : Status{GSS_S_BAD_QOP};
}

void Append(vek::bytes_t& bytes, const gss_buffer_desc& buffer) {
    const auto* first = static_cast<const std::uint8_t*>(buffer.value);
    bytes.insert(bytes.end(), first, first + buffer.length);
}

}  // namespace

Status Context::Initiate(const Credentials& credentials, vek::wstring_view_t target, Protection protection,
                         vek::bytes_view_t input, vek::bytes_t& output) {
    // To the library no credentials mean the default ones, which a failed logon must not turn into.
    if (!credentials)
        return {GSS_S_NO_CRED};
    gss::Name name;
    // The target is imported before the handle is released, so a bad name leaves the context as it
    // was.
    if (const Status status = ImportTarget(credentials.m_package, target, name); status.Failed())
        return status;

    const gss::NtlmLeaksExpected leaks(credentials.m_package);
    // The library may create, keep or delete the context during the call, so ownership is handed
    // over and whatever comes back is stored. On the first call the handle is empty, which starts
    // a new context.
    gss_ctx_id_t handle = m_handle.release();
    gss_buffer_desc received = gss::View(input);
    gss::Buffer token;
    const Status status =
        gss::Call(gss_init_sec_context, credentials.m_handle.get(), &handle, name.get(),
                  gss::MechanismOf(credentials.m_package), protection == Protection::kMessages ? kMessageProtection : 0,
                  GSS_C_INDEFINITE, GSS_C_NO_CHANNEL_BINDINGS, &received, nullptr, &token, nullptr, nullptr);
    m_handle.reset(handle);
    // The token is passed on even after a failure, since it may carry an error meant for the peer.
    output = vek::ToBytes(token.Bytes());
    return status;
}

// Ownership of the handle moves as in Initiate. The client's name is not requested here; GetClient
// asks for it later.
Status Context::Accept(const Credentials& credentials, vek::bytes_view_t input, vek::bytes_t& output) {
    if (!credentials)
        return {GSS_S_NO_CRED};
    const gss::NtlmLeaksExpected leaks(credentials.m_package);
    gss_ctx_id_t handle = m_handle.release();
    gss_buffer_desc received = gss::View(input);
    gss::Buffer token;
    const Status status = gss::Call(gss_accept_sec_context, &handle, credentials.m_handle.get(), &received,
                                    GSS_C_NO_CHANNEL_BINDINGS, nullptr, nullptr, &token, nullptr, nullptr, nullptr);
    m_handle.reset(handle);
    output = vek::ToBytes(token.Bytes());
    return status;
}

Status Context::Encrypt(vek::bytes_view_t plain, vek::bytes_t& token, vek::bytes_t& data) {
    if (UsesNtlm())
        return EncryptWithNtlm(plain, token, data);

    // With no buffer for a trailer, Kerberos rotates it into the header and leaves the data where it is.
    data.assign(plain.begin(), plain.end());
    // The library allocates the header and the padding, while the middle part points into `data`
    // and is encrypted in place. Header, data and padding in this order form the message that
    // gss_unwrap expects in Decrypt.
    gss_iov_buffer_desc parts[] = {{GSS_IOV_BUFFER_TYPE_HEADER | GSS_IOV_BUFFER_FLAG_ALLOCATE},
                                   {GSS_IOV_BUFFER_TYPE_DATA, gss::View(data)},
                                   {GSS_IOV_BUFFER_TYPE_PADDING | GSS_IOV_BUFFER_FLAG_ALLOCATE}};
    const int count = std::size(parts);
    // Frees only the parts that the library allocated, on every way out, so `data` is not touched.
    const vek::ScopeExit release([&] { static_cast<void>(gss::Call(gss_release_iov_buffer, parts, count)); });
    int encrypted = 0;
    const Status status = gss::Call(gss_wrap_iov, m_handle.get(), 1, GSS_C_QOP_DEFAULT, &encrypted, parts, count);
    if (!status.Failed()) {
        token.clear();
        Append(token, parts[0].buffer);
        Append(data, parts[2].buffer);
    }
    // A message that was only signed also fills `token` and `data`, so they count only if this
    // status has not failed.
    return RequireEncryption(status, encrypted);
}

Status Context::Decrypt(vek::bytes_view_t token, vek::bytes_view_t data, vek::bytes_t& plain) {
    // No package's token is shorter, and NTLM does not check.
    if (token.size() < kNtlmSignatureSize)
        return {GSS_S_DEFECTIVE_TOKEN};
    // A 16-byte token and 100 bytes of data become one message of 116 bytes, since gss_unwrap
    // takes a single buffer.
    vek::bytes_t message = vek::ToBytes(token);
    message.insert(message.end(), data.begin(), data.end());

    gss_buffer_desc input = gss::View(message);
    gss::Buffer output;
    int encrypted = 0;
    Status status = gss::Call(gss_unwrap, m_handle.get(), &input, &output, &encrypted, nullptr);
    // This has to come before the copy: a message that was signed but not encrypted is then
    // refused and `plain` stays empty.
    status = RequireEncryption(status, encrypted);
    plain = vek::ToBytes(status.Failed() ? vek::bytes_view_t() : output.Bytes());
    return status;
}

Status Context::GetUserName(vek::string_t& name) const {
    gss::Name client;
    gss::Buffer text;
    Status status = GetClient(m_handle.get(), client);
    if (!status.Failed())
        status = gss::Call(gss_display_name, client.get(), &text, nullptr);
    name = text.Text();
    return status;
}

// NTLM's "DOMAIN\alice" gives "DOMAIN", and Kerberos's "alice@REALM" gives "REALM". A name without
// the separator gives an empty authority, with the status of the query unchanged.
Status Context::GetAuthorityName(vek::string_t& name) const {
    const Status status = GetUserName(name);
    const bool ntlm = UsesNtlm();
    const std::size_t separator = ntlm ? name.find('\\') : name.rfind('@');
    name = separator == name.npos ? "" : ntlm ? name.substr(0, separator) : name.substr(separator + 1);
    return status;
}

// Goes from the initiator's name through the library's mapping to a local account, which must then
// exist on this machine. `user` is written only when all three steps succeed.
Status Context::GetLocalUser(vek::security::Token& user) const {
    gss::Name client;
    gss::Buffer account;
    Status status = GetClient(m_handle.get(), client);
    if (!status.Failed())
        status = gss::Call(gss_localname, client.get(), GSS_C_NO_OID, &account);
    if (status.Failed())
        return status;
    const vek::security::SecurityContext found = platform::FindUser(std::string(account.Text()));
    if (!found)
        return {GSS_S_BAD_NAME};
    user = *found;
    return status;
}

void Context::Delete(gss_ctx_id_t handle) noexcept {
    // No closing token is requested. The library clears only this copy of the handle, so the
    // caller's own must not be used again.
    static_cast<void>(gss::Call(gss_delete_sec_context, &handle, GSS_C_NO_BUFFER));
}

bool Context::UsesNtlm() const noexcept {
    gss_OID mechanism = GSS_C_NO_OID;
    // If the query fails, the answer is no, and `mechanism` is not compared.
    return !gss::Call(gss_inquire_context, m_handle.get(), nullptr, nullptr, nullptr, &mechanism, nullptr, nullptr,
                      nullptr)
                .Failed() &&
           gss_oid_equal(mechanism, gss::MechanismOf(Package::kNtlm));
}

Status Context::EncryptWithNtlm(vek::bytes_view_t plain, vek::bytes_t& token, vek::bytes_t& data) {
    gss_buffer_desc input = gss::View(plain);
    gss::Buffer message;
    int encrypted = 0;
    const Status status = gss::Call(gss_wrap, m_handle.get(), 1, GSS_C_QOP_DEFAULT, &input, &encrypted, &message);
    if (!status.Failed()) {
        // gss_wrap puts the signature in front of the ciphertext: for 100 bytes of input it gives
        // 116, of which 16 go to `token` and 100 to `data`.
        token = vek::ToBytes(message.Bytes().first(kNtlmSignatureSize));
        data = vek::ToBytes(message.Bytes().subspan(kNtlmSignatureSize));
    }
    return RequireEncryption(status, encrypted);
}

}  // namespace wirehub::sspi
