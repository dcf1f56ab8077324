/*
 * Applies TLS settings to an SSL_CTX and turns OpenSSL's refusals into exceptions. The cipher and
 * group lists report through Refuse, which also puts OpenSSL's reason in the trace, while
 * SetTlsVersion and SetPolicyChecking check on the spot. A connection copies the context's
 * settings when it is made, so these functions must run before SSL_new.
 */
#include "tls/context_setup.h"

#include <openssl/err.h>
#include <wirehub/http_result.h>

#include "crypto/module_exports.h"
#include "crypto/trace.h"
#include "platform/unique_handle.h"
#include "tls/tls_config_convert.h"
#include "vek/datetime/date_time.h"
#include "vek/error/check.h"

namespace wirehub::tls {
namespace {

int ProtocolNumber(TlsVersion version) {
    // clang-format off
    switch (version) {
    case TlsVersion::kTls10: return TLS1_VERSION;
    case TlsVersion::kTls12: return TLS1_2_VERSION;
    case TlsVersion::kTls13: return TLS1_3_VERSION;
    }
    // clang-format on
    VEK_THROW(vek::kNotSupported, "Unknown tls version ", version);
}

/// Says why OpenSSL refused, in the trace and in the exception.
template <class... Parts>
[[noreturn]] void Refuse(vek::ITracer* tracer, const Parts&... message) {
    // The reason must be read before ERR_clear_error empties the queue it comes from.
    const vek::string_t reason = vek::trace::ToText(message..., crypto::SslError());
    VEK_TRACE_ERROR(tracer) << reason;
    ERR_clear_error();
    VEK_THROW(vek::kNotSupported, reason);
}

/// The objects stay: those of OBJ_nid2obj are OpenSSL's own.
void FreeObjectStack(STACK_OF(ASN1_OBJECT) * objects) noexcept {
    sk_ASN1_OBJECT_free(objects);
}

}  // namespace

// Sets a floor and no ceiling: kTls12 shuts out TLS 1.0 and 1.1 and leaves 1.3 open.
void SetTlsVersion(SSL_CTX* context, TlsVersion lowest) {
    const int protocol = ProtocolNumber(lowest);
    SSL_CTX_set_options(context, SSL_OP_ALL | SSL_OP_NO_SSLv3);
    VEK_CHECK(SSL_CTX_set_min_proto_version(context, protocol) == 1, "Cant set tls version ", lowest);
}

void SetCipherList(vek::ITracer* tracer, SSL_CTX* context, const vek::string_t& list) {
    if (list.empty())
        return;
    VEK_TRACE_INFO(tracer) << "Set cypher list '" << list << "'";
    if (SSL_CTX_set_cipher_list_orig(context, list.c_str()) != 1)
        Refuse(tracer, "Failed to SSL_CTX_set_cipher_list ");

    // OpenSSL keeps the suites of TLS 1.3 apart from the cipher list. If they are refused, the
    // list set above stays in the context.
    const vek::string_t suites = tls_config_convert::MakeTls13CipherSuites(list);
    if (suites.empty())
        return;
    VEK_TRACE_INFO(tracer) << "setting tls 1.3 SSL_CTX_set_ciphersuites " << suites;
    if (SSL_CTX_set_ciphersuites(context, suites.c_str()) != 1)
        Refuse(tracer, "Failed to SSL_CTX_set_ciphersuites ", suites, " / ");
}

void SetGroupsList(vek::ITracer* tracer, SSL_CTX* context, const vek::string_t& list) {
    if (list.empty())
        return;
    VEK_TRACE_DEBUG(tracer) << "Set encryption curves " << list;
    if (SSL_CTX_set1_groups_list(context, list.c_str()) != 1)
        Refuse(tracer, "Failed to set curves list ");
}

void SetPolicyChecking(SSL_CTX* context) {
    // OpenSSL takes an empty set of acceptable policies for none at all, and would refuse every chain that requires
    // an explicit policy. The set also switches the check on.
    const platform::UniqueHandle<STACK_OF(ASN1_OBJECT), FreeObjectStack> acceptable(sk_ASN1_OBJECT_new_null());
    // sk_ASN1_OBJECT_push returns the new count, so 1 means success here. OpenSSL copies the set,
    // and the handle frees this one.
    VEK_CHECK(acceptable && sk_ASN1_OBJECT_push(acceptable.get(), OBJ_nid2obj(NID_any_policy)) > 0 &&
                  X509_VERIFY_PARAM_set1_policies(SSL_CTX_get0_param(context), acceptable.get()) == 1,
              "Cant check certificate policies");
}

std::optional<vek::datetime::DateTime> SetTrustedTime(vek::ITracer* tracer, SSL_CTX* context,
                                                      ITrustedTimeProvider* provider) {
    VEK_TRACE_DEBUG(tracer) << "Current time " << vek::datetime::GetSystemTimeAsFileTime();
    if (!provider)
        return std::nullopt;
    vek::datetime::DateTime time;
    // A failure is only traced: certificates are then judged by the system clock, as without a
    // provider.
    if (const vek::result_t result = provider->GetTrustedTime(time); vek::Failed(result)) {
        VEK_TRACE_DEBUG(tracer) << "Failed to get trusted time " << MakeHttpResultFormatter(result);
        return std::nullopt;
    }
    // From here on OpenSSL compares validity periods with this fixed moment, which does not
    // advance while the context lives.
    X509_VERIFY_PARAM_set_time(SSL_CTX_get0_param(context), vek::datetime::UnixTimeFromFileTime(time));
    VEK_TRACE_DEBUG(tracer) << "Trusted time has been set to " << time;
    return time;
}

}  // namespace wirehub::tls
