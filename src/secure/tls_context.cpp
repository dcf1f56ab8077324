/*
 * Turns each kind of TLS settings into an OpenSSL context from which engines can be made. Every
 * variant starts from NewContext or, for pre-shared keys, from NewPskContext, and then loads
 * certificates and roots or narrows the suites. Failures travel as exceptions: Check reports what
 * OpenSSL rejected, VEK_CHECK what the settings lack, and the owning pointer frees the half-built
 * context on the way out. Suites are compared by their two-byte numbers but handed to OpenSSL by
 * name, so BuildCipherSuiteList translates between the two.
 */
#include "secure/tls_context.h"

#include <openssl/err.h>

#include <ranges>

#include "crypto/module_exports.h"
#include "crypto/trace.h"
#include "secure/session_base.h"

namespace wirehub::secure {
namespace {

using namespace vek::remoting;
using vek::trace::Hex;
using Certificates = vek::vector_t<vek::bytes_t>;

constexpr cipher_suite kAes256GcmSha384{0x13, 0x02};

constexpr const char* kNullCipherList = "NULL-SHA";
constexpr const char* kPskCipherList = "DEFAULT:!TLSv1.2:!TLSv1.0";
constexpr const char* kStrongCipherList =
    "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-RSA-AES256-SHA384:ECDHE-RSA-AES128-SHA256:"
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-ECDSA-AES128-SHA256:ECDHE-ECDSA-AES256-SHA384:"
    "ECDHE-RSA-CHACHA20-POLY1305:DHE-RSA-CHACHA20-POLY1305:DHE-RSA-AES128-SHA256:DHE-RSA-AES256-SHA256:"
    "DHE-RSA-AES256-GCM-SHA384";
constexpr const char* kStrongTls13Suites =
    "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256:TLS_AES_128_CCM_SHA256";

/// A failed check that says what OpenSSL objected to, and leaves nothing in the error queue of the host's thread.
void Check(bool succeeded, vek::SourceLocation where = vek::SourceLocation::current()) {
    if (succeeded)
        return;
    // The text has to be made first, because clearing the queue discards the reason.
    const vek::string_t reason = vek::trace::ToText(crypto::SslError{});
    ERR_clear_error();
    throw vek::CheckFailedException(reason, where);
}

template <class Owner, class T = typename Owner::element_type>
Owner DecodeWhole(T* (*decode)(T**, const unsigned char**, long), vek::bytes_view_t der) {
    VEK_CHECK(!der.empty(), "a certificate or key is empty");
    // The decoder moves `position` past what it has read, and the last check relies on that. For a
    // 900-byte certificate followed by 4 stray bytes it stops at 900 of 904, and the whole input
    // is refused.
    const unsigned char* position = der.data();
    Owner object(decode(nullptr, &position, static_cast<long>(der.size())));
    Check(object != nullptr);
    VEK_CHECK(position == der.data() + der.size(), "bytes follow a certificate or key");
    return object;
}

crypto::X509Ptr DecodeCertificate(vek::bytes_view_t der) {
    return DecodeWhole<crypto::X509Ptr>(d2i_X509, der);
}

crypto::SslContextPtr NewContext(const SSL_METHOD* method) {
    crypto::SslContextPtr context(SSL_CTX_new(method));
    Check(context != nullptr);
    return context;
}

// The first entry of `chain` is the endpoint's own certificate and the rest are sent along with
// it: three entries give one own certificate and two extras. The certificate goes in before the
// key, so that the last check can compare the two.
void UseOwnCertificate(SSL_CTX* context, const Certificates& chain, vek::bytes_view_t privateKey) {
    VEK_CHECK(!chain.empty(), "no certificate");
    Check(SSL_CTX_use_certificate(context, DecodeCertificate(chain.front()).get()) == 1);
    for (const vek::bytes_t& der : chain | std::views::drop(1)) {
        crypto::X509Ptr certificate = DecodeCertificate(der);
        Check(SSL_CTX_add_extra_chain_cert(context, certificate.get()) == 1);
        // SSL_CTX_use_certificate takes a reference of its own, but this call takes over the
        // caller's. Letting go only after it has succeeded avoids a leak on failure and a double
        // free on success.
        static_cast<void>(certificate.release());
    }
    Check(SSL_CTX_use_PrivateKey(context, DecodeWhole<crypto::KeyPtr>(d2i_AutoPrivateKey, privateKey).get()) == 1);
    Check(SSL_CTX_check_private_key(context) == 1);
}

void TrustRoots(SSL_CTX* context, const Certificates& roots, std::int32_t maxChainDepth) {
    VEK_CHECK(!roots.empty(), "no root certificates");
    // The store takes its own reference on each root, so the temporaries may be freed at once.
    for (const vek::bytes_t& der : roots)
        Check(X509_STORE_add_cert(SSL_CTX_get_cert_store(context), DecodeCertificate(der).get()) == 1);
    if (maxChainDepth != kDefaultChainDepth)
        SSL_CTX_set_verify_depth(context, maxChainDepth);
}

void ApplyCiphers(SSL_CTX* context, TlsCiphers ciphers) {
    if (ciphers == TlsCiphers::NullEncryption) {
        // The cipher list does not touch the suites of TLS 1.3, which encrypt, so without this cap
        // a 1.3 handshake would bypass it. Level 0 is needed as well, since higher levels refuse
        // ciphers without encryption.
        Check(SSL_CTX_set_max_proto_version(context, TLS1_2_VERSION) == 1);
        SSL_CTX_set_security_level(context, 0);
        Check(SSL_CTX_set_cipher_list_orig(context, kNullCipherList) == 1);
    } else if (ciphers == TlsCiphers::Strong) {
        // OpenSSL keeps the TLS 1.3 suites apart from the older list, so both calls below are
        // needed to limit both protocols.
        Check(SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) == 1);
        Check(SSL_CTX_set_cipher_list_orig(context, kStrongCipherList) == 1);
        Check(SSL_CTX_set_ciphersuites(context, kStrongTls13Suites) == 1);
    } else {
        // Default leaves OpenSSL's own lists and versions as they are; a value outside the
        // enumeration throws.
        VEK_CHECK(ciphers == TlsCiphers::Default, "unknown ciphers ", ciphers);
    }
}

crypto::SslContextPtr NewPskContext(const SSL_METHOD* method) {
    crypto::SslContextPtr context = NewContext(method);
    // The server finds its keys through a callback that OpenSSL uses for TLS 1.3 only, so older
    // versions are shut out.
    Check(SSL_CTX_set_min_proto_version(context.get(), TLS1_3_VERSION) == 1);
    Check(SSL_CTX_set_cipher_list_orig(context.get(), kPskCipherList) == 1);
    return context;
}

/// The names of the wanted suites, in the context's order of preference. What it does not offer stays in `wanted`.
std::string BuildCipherSuiteList(const SSL_CTX* context, vek::vector_t<cipher_suite>& wanted) {
    std::string names;
    const STACK_OF(SSL_CIPHER)* offered = SSL_CTX_get_ciphers(context);
    // Take `wanted` as {0x13, 0x01} and DefaultPskCipherSuite, and a context that lists 0x1302
    // before 0x1301. The default entry resolves to 0x1302 and matches first, so the result is
    // "TLS_AES_256_GCM_SHA384:TLS_AES_128_GCM_SHA256", and the emptied `wanted` stops the loop.
    for (int i = 0; i < sk_SSL_CIPHER_num(offered) && !wanted.empty(); ++i) {
        const SSL_CIPHER* cipher = sk_SSL_CIPHER_value(offered, i);
        if (const auto match = std::ranges::find(wanted, SuiteOf(cipher), ResolveDefault); match != wanted.end()) {
            names.append(names.empty() ? "" : ":").append(SSL_CIPHER_get_name(cipher));
            wanted.erase(match);
        }
    }
    return names;
}

void AllowSuites(SSL_CTX* context, const std::string& names) {
    // OpenSSL accepts an empty list, which would leave a context limited to TLS 1.3 with nothing
    // to negotiate.
    VEK_CHECK(!names.empty(), "no cipher suite is available");
    Check(SSL_CTX_set_ciphersuites(context, names.c_str()) == 1);
}

}  // namespace

crypto::SslContextPtr MakeContext(const TlsServerSecurity& settings) {
    crypto::SslContextPtr context = NewContext(TLS_server_method());
    UseOwnCertificate(context.get(), settings.certificateChain, settings.privateKey);
    if (settings.verifyPeer) {
        // Without the second flag a client that sends no certificate would still get through the
        // handshake.
        SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
        TrustRoots(context.get(), settings.rootCertificates, settings.maxChainDepth);
    }
    ApplyCiphers(context.get(), settings.ciphers);
    return context;
}

// No verify mode is set, so the engine completes the handshake even with an untrusted server and
// only records the verdict. The session reads it afterwards and decides.
crypto::SslContextPtr MakeContext(const TlsClientSecurity& settings) {
    crypto::SslContextPtr context = NewContext(TLS_client_method());
    TrustRoots(context.get(), settings.rootCertificates, settings.maxChainDepth);
    // A client certificate is optional and is loaded only when both the chain and the key are
    // present.
    if (!settings.certificateChain.empty() && !settings.privateKey.empty())
        UseOwnCertificate(context.get(), settings.certificateChain, settings.privateKey);
    ApplyCiphers(context.get(), settings.ciphers);
    return context;
}

crypto::SslContextPtr MakeContext(vek::ITracer* tracer, const TlsPskServerSecurity& settings) {
    VEK_CHECK(settings.callback, ", missed TLS PSK callback");
    crypto::SslContextPtr context = NewPskContext(TLS_server_method());
    if (settings.cipherSuites.empty()) {
        VEK_TRACE_DEBUG(tracer) << kTracePrefix << "use default allowed cipher suites";
        return context;
    }

    // A copy, because matched suites are erased from it and the rest are reported. Missing suites
    // cost only warnings while at least one remains; with none, AllowSuites throws.
    vek::vector_t<cipher_suite> missed = settings.cipherSuites;
    const std::string names = BuildCipherSuiteList(context.get(), missed);
    if (!missed.empty()) {
        VEK_TRACE_WARNING(tracer) << kTracePrefix << missed.size() << " out of " << settings.cipherSuites.size()
                                  << " cipher suites are not available";
    }
    for (const cipher_suite suite : missed)
        VEK_TRACE_WARNING(tracer) << kTracePrefix << "missed " << Hex(suite.high) << ", " << Hex(suite.low);
    AllowSuites(context.get(), names);
    VEK_TRACE_DEBUG(tracer) << kTracePrefix << "allowed cipher suites " << names;
    return context;
}

crypto::SslContextPtr MakeContext(vek::ITracer* tracer, const TlsPskClientSecurity& settings,
                                  std::string& allowedSuites) {
    crypto::SslContextPtr context = NewPskContext(TLS_client_method());
    vek::vector_t<cipher_suite> missed{settings.cipherSuite};
    allowedSuites = BuildCipherSuiteList(context.get(), missed);
    // If the suite is not offered, `allowedSuites` is empty and AllowSuites throws, so the trace
    // that names the suite has to come first.
    for (const cipher_suite suite : missed)
        VEK_TRACE_ERROR(tracer) << kTracePrefix << "missed " << Hex(suite.high) << ", " << Hex(suite.low)
                                << " cipher suite";
    AllowSuites(context.get(), allowedSuites);
    return context;
}

cipher_suite ResolveDefault(cipher_suite suite) noexcept {
    return suite == DefaultPskCipherSuite ? kAes256GcmSha384 : suite;
}

cipher_suite SuiteOf(const SSL_CIPHER* cipher) {
    // The high byte comes first: 0x1302 becomes {0x13, 0x02}.
    const std::uint16_t id = SSL_CIPHER_get_protocol_id(cipher);
    return {static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id)};
}

}  // namespace wirehub::secure
