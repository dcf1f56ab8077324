/*
 * Sets up libcurl's TLS options for each attempt, supplies trust, server name and session through
 * hooks while a connection is made, and decides whether the request may use the result. Configure
 * begins an attempt; SslCtxCallback, SslInitFunction, VerifyChain and OnHandshakeDone serve its
 * handshakes, and MayRequestLeave has the last word before sending. If that holds the request back
 * for a revocation verdict, StartRevocationCheck and OnStopRevocationCheck run before another
 * attempt. The digest m_trust, made in Configure, keeps both connections and sessions apart from
 * those judged under other rules.
 */
#include "http/curl/tls/request_tls.h"

#include "crypto/certificates.h"
#include "tls/context_setup.h"
#include "tls/host_name.h"
#include "tls/security_level.h"
#include "tls/ssl_session_cache.h"
#include "vek/datetime/date_time.h"
#include "vek/error/check.h"
#include "vek/error/guard.h"
#include "vek/io/file_io.h"
#include "vek/text/utf.h"

namespace wirehub::http_client {
namespace {

vek::objptr_t<ISslSessionCache> GetSessionCache(const vek::ServiceLocatorHolder& host, bool local) {
    if (local) {
        VEK_TRACE_INFO(host.Tracer()) << kTag << "local ssl session cache is used";
        return tls::CreateLocalSslSessionCache(host.Tracer());
    }
    vek::objptr_t<ISslSessionCache> cache;
    VEK_CHECK_RESULT(vek::GetInterface(host.Locator(), cache), "Cant get ssl session cache : ");
    return cache;
}

// CURL_BLOB_NOCOPY makes libcurl keep the pointer, so the bytes must stay in place until the
// transfer is over. The curl_blob itself may be a local variable. The cast only satisfies the
// field's type.
curl_blob Blob(vek::string_view_t bytes) noexcept {
    return {const_cast<char*>(bytes.data()), bytes.size(), CURL_BLOB_NOCOPY};
}

}  // namespace

// m_settings is read while later members are initialised, so it has to stay declared before them.
// If the request names a CA file, m_caCertificates starts out null and SslCtxCallback fills it.
RequestTls::RequestTls(const RequestLog& log, ClientContext& client, const CurlRequestParameters& request,
                       const RequestTarget& target, ConnectionEvents& connection, vek::IMemoryCryptor* cryptor)
    : m_log(log),
      m_client(client),
      m_request(request),
      m_target(target),
      m_connection(connection),
      m_cryptor(cryptor),
      // Every session is held back until its connection is cleared. A request's own cache keeps no key past it.
      m_sessions(log.tracer, GetSessionCache(client.host, request.settings.useLocalSslSessionCache).get(),
                 request.settings.useLocalSslSessionCache ? nullptr : &client.decodedSslSessions, true),
      m_caCertificates(request.options.SslCerificatesFile.empty() ? m_settings.caCertificates : nullptr) {}

void RequestTls::Configure(CurlHandles& curl) {
    m_findings.result = vek::kOk;
    m_closeNotify.reset();
    // Verdicts outlive an attempt only if it was held back, because its request never left with
    // them. In other cases they belong to an earlier transfer and are dropped.
    if (!std::exchange(m_heldBack, false))
        m_unsentVlxVerdicts.clear();
    ApplyTlsVersion(curl);
    qv_curl_easy_set_ssl_init_callback(curl, m_hooks);

    // libcurl loads no CA, the system's least of all, and keeps no session: SslInitFunction supplies both.
    curl.Set(CURLOPT_CAINFO, nullptr);
    curl.Set(CURLOPT_CAPATH, nullptr);
    curl.Set(CURLOPT_CA_CACHE_TIMEOUT, 0L);
    curl.Set(CURLOPT_SSL_SESSIONID_CACHE, 0L);
    // By default libcurl accepts an intermediate certificate in the store as the end of a chain;
    // this option demands a chain up to a root.
    curl.Set(CURLOPT_SSL_OPTIONS, long{CURLSSLOPT_NO_PARTIALCHAIN});
    if (!m_target.Origin().IsHttps())
        return;

    // The host name is never libcurl's to judge: its rules for the common name and for addresses are not those of the
    // other stack, and both stacks must agree on whom they trust. ChainVerification checks it.
    const long verifyPeer = m_request.HasCaCertificates() && !ReplacesVerificationOfCurl();
    // libcurl's own check stays on only if there is a CA and nothing replaces that check. With a
    // CA and a non-empty HostForCertificate the value is 0, and the verification taken over in
    // SslCtxCallback does the work.
    TRACE_REQUEST(DEBUG, m_log) << " CURLOPT_SSL_VERIFYPEER " << verifyPeer << " CURLOPT_SSL_VERIFYHOST " << 0;
    curl.Set(CURLOPT_SSL_VERIFYPEER, verifyPeer);
    curl.Set(CURLOPT_SSL_VERIFYHOST, 0L);
    // Must come after CURLOPT_CAPATH was cleared above, as it writes its digest into that same
    // option.
    SeparateFromOtherTrust(curl);
    if (m_settings.clientAuth && m_cryptor)
        ApplyClientCertificate(curl);
}

// Each of these values is a minimum for libcurl, so kTls12 also permits TLS 1.3. An unknown
// version throws instead of leaving libcurl's default in force.
void RequestTls::ApplyTlsVersion(CurlHandles& curl) const {
    const TlsVersion version = m_settings.supportedTlsVersion;
    TRACE_REQUEST(DEBUG, m_log) << " Trying to set tls " << version;
    switch (version) {
    case TlsVersion::kTls10:
        return curl.Set(CURLOPT_SSLVERSION, long{CURL_SSLVERSION_TLSv1});
    case TlsVersion::kTls12:
        return curl.Set(CURLOPT_SSLVERSION, long{CURL_SSLVERSION_TLSv1_2});
    case TlsVersion::kTls13:
        return curl.Set(CURLOPT_SSLVERSION, long{CURL_SSLVERSION_TLSv1_3});
    }
    VEK_CHECK(false, "Unknown tls version ", version);
}

void RequestTls::ApplyClientCertificate(CurlHandles& curl) {
    const auto& [encryptedKey, certificate] = *m_settings.clientAuth;
    TRACE_REQUEST(INFO, m_log) << "CURLOPT_SSLCERT_BLOB " << certificate;
    // Decrypted once and kept for later attempts. libcurl holds a pointer into m_clientKey, so the
    // string must not be changed or moved while a transfer may read it.
    if (m_clientKey.empty())
        m_cryptor->DecryptNarrow(m_clientKey, encryptedKey);
    VEK_REQUIRE(!certificate.empty() && !m_clientKey.empty(), vek::kInvalidArgument, "No client certificate or key");
    curl_blob certificateBlob = Blob(certificate);
    curl.Set(CURLOPT_SSLCERT_BLOB, &certificateBlob);
    curl_blob keyBlob = Blob(m_clientKey);
    curl.SetSecret(CURLOPT_SSLKEY_BLOB, &keyBlob);
    curl.SetSecret(CURLOPT_KEYPASSWD, "");
}

/// libcurl reuses a connection when the TLS options that it knows of are equal. Of those the CA folder is free to hold
/// a digest of all the rest, as a path that cannot exist.
void RequestTls::SeparateFromOtherTrust(CurlHandles& curl) {
    // Whatever can change the verdict on a server has to be part of this digest; otherwise a
    // connection accepted under one set of rules could serve a request with another. Two requests
    // that differ only in Sni, for example, get different digests and do not share a connection.
    m_trust =
        tls::Fingerprint()
            .Add(m_settings.digest, m_request.options.SslCerificatesFile, m_revocation.Policy(), m_cryptor != nullptr,
                 m_client.trustedTime != nullptr, m_target.HostForCertificate(), m_target.Sni())
            .Finish();
    curl.Set(CURLOPT_CAPATH, ("/dev/null/" + ssl_helpers::ToHexString(m_trust)).c_str());
}

// True if something other than libcurl's check has the last word on the chain, or if a host name
// must be matched, which libcurl is told not to do. Configure then turns CURLOPT_SSL_VERIFYPEER
// off.
bool RequestTls::ReplacesVerificationOfCurl() const noexcept {
    return m_settings.HasHandler() || m_settings.HasTrustService() || m_settings.disableSubjectCheck ||
           !m_target.HostForCertificate().empty();
}

// True for rules that can only refuse more than libcurl would. They need the callback as well, but
// leave CURLOPT_SSL_VERIFYPEER alone.
bool RequestTls::AddsToVerificationOfCurl() const noexcept {
    return !m_settings.signatureAlgorithms.empty() || m_settings.minimumRsaKeySize != 0 ||
           m_settings.minimumEcdsaKeySize != 0 || !m_settings.leafCertificateOid.empty() ||
           m_request.settings.checkCertificateRevocation;
}

void RequestTls::SslCtxCallback(SSL_CTX* context) {
    TRACE_REQUEST(DEBUG, m_log) << " SslCtxCallback ";
    // A resumed session brings no chain to verify, so VerifyChain may not run. Without this reset,
    // OnHandshakeDone would see the results of an earlier handshake.
    m_verified = {};
    // The file is read for the first context only; later ones find m_caCertificates set.
    if (!m_caCertificates && !m_request.options.SslCerificatesFile.empty())
        LoadCaFile();
    tls::SetSecurityLevel(context, m_settings.supportedTlsVersion, m_settings.signatureAlgorithms,
                          m_settings.cipherList);
    tls::SetCipherList(m_log.tracer, context, m_settings.cipherList);
    tls::SetGroupsList(m_log.tracer, context, m_settings.supportedGroups);
    tls::SetPolicyChecking(context);
    // Kept so that StartRevocationCheck judges by the same time as the chain verification.
    m_trustedTime = tls::SetTrustedTime(m_log.tracer, context, m_client.trustedTime.get());
    if (ReplacesVerificationOfCurl() || AddsToVerificationOfCurl() || m_request.HasCaCertificates()) {
        TRACE_REQUEST(DEBUG, m_log) << " Using SslVerifyCallback";
        TRACE_REQUEST(INFO, m_log) << " SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT";
        SslHooks::TakeOverVerification(context);
    }
}

// A file that cannot be read and one that cannot be parsed give the same result,
// kInvalidSslCertificatesPath. The cause goes no further than the guard.
void RequestTls::LoadCaFile() {
    const vek::result_t result = vek::Guard(m_log.tracer, kTag, [this] {
        crypto::SharedCertificates certificates;
        ssl_helpers::ReadPemCertificates(
            m_log.tracer, vek::system::ReadWholeFile(vek::text::Utf16ToUtf8(m_request.options.SslCerificatesFile)),
            certificates);
        m_caCertificates = std::make_shared<const tls::CaStore>(m_log.tracer, certificates);
    });
    VEK_REQUIRE(vek::Succeeded(result), kInvalidSslCertificatesPath);
}

void RequestTls::SslInitFunction(SSL* ssl) {
    TRACE_REQUEST(DEBUG, m_log) << "\tSsl Handshake starting";
    if (m_caCertificates)
        m_caCertificates->InstallIn(ssl);
    // libcurl's own choice would name a host with an empty label, and the URL's host where a given name is none.
    const vek::string_view_t name = m_target.Sni().empty() ? m_target.ServerName() : m_target.Sni();
    // Copied into a string because OpenSSL needs a terminating zero. If there is no name to send,
    // the null below removes the one that libcurl has set.
    if (const vek::string_t sni(tls::ServerNameToSend(name)); !sni.empty()) {
        if (!m_target.Sni().empty())
            TRACE_REQUEST(INFO, m_log) << " using custom sni " << sni;
        VEK_CHECK(SSL_set_tlsext_host_name(ssl, sni.c_str()) == 1, "The server name is too long");
    } else {
        SSL_set_tlsext_host_name(ssl, nullptr);
    }
    // Asks the server to staple an OCSP response, which RevocationCheck reads once the handshake
    // is done.
    if (m_request.settings.checkCertificateRevocation) {
        TRACE_REQUEST(DEBUG, m_log) << " TLSEXT_STATUSTYPE_ocsp";
        SSL_set_tlsext_status_type(ssl, TLSEXT_STATUSTYPE_ocsp);
    }
    const http::RequestUrl& origin = m_target.Origin();
    // The key includes m_trust because a resumed handshake does not verify the chain again: a
    // session may be used only under the rules it was accepted by.
    m_sessions.TrySetSslSession(ssl, origin.Host(), origin.Port(), {m_trust, m_target.ServerName()},
                                SslHooks::SslNewSessionTrampoline);
}

// The ChainVerification is a temporary that lasts for this one run; what later steps need stays in
// m_verified and m_findings.
bool RequestTls::VerifyChain(X509_STORE_CTX* verification) {
    m_verified = {};
    const bool verified =
        ChainVerification(m_log, m_client.client, m_request, m_target, m_findings).Run(verification, m_verified);
    // Where only the host name brings the chain here, a refusal reads as libcurl's own verification would, had it
    // known its cause: its code follows whatever OpenSSL queued last.
    if (!ReplacesVerificationOfCurl() && !AddsToVerificationOfCurl())
        m_findings.result = verified ? vek::kOk : kInvalidPeerCertificate;
    return verified;
}

bool RequestTls::OnHandshakeDone(SSL* ssl) {
    TRACE_REQUEST(INFO, m_log) << "\tSsl Handshake is done! Ssl session "
                               << (SSL_session_reused(ssl) ? "reused" : "not reused");
    m_http2Selected = SpeaksHttp2(ssl);
    TRACE_REQUEST(INFO, m_log) << "http2 selected: " << (m_http2Selected ? "yes" : "no");
    m_connection.OnHandshakeDone();

    if (m_revocation.Policy() == 0 || m_verified.certificateHandlerCheckedRevocation) {
        TRACE_REQUEST(INFO, m_log) << "\tm_checkRevocation " << (m_revocation.Policy() != 0 ? "ebabled" : "disabled")
                                   << " certificateHandlerCheckedRevocation "
                                   << (m_verified.certificateHandlerCheckedRevocation ? "true" : "false");
    } else {
        // Saved before the check below, which may hold the connection back. The next attempt may
        // resume a session and so produce no verdicts of its own.
        if (m_client.reportVlxVerdicts && !m_verified.vlxVerdicts.empty())
            m_unsentVlxVerdicts = m_verified.vlxVerdicts;
        // False leaves the new sessions withheld. If a check follows and ends well,
        // OnStopRevocationCheck releases them.
        if (!m_revocation.CheckCertificateRevocation(ssl, std::move(m_verified.certificates)))
            return false;
    }
    m_sessions.OnRevocationPassed();
    return true;
}

bool RequestTls::MayRequestLeave(CurlHandles& curl) {
    if (m_target.Origin().IsHttps() && !SslHooks::IsConnectionCleared(curl.Easy())) {
        // Remembered for NeedsRevocationVerdict and for the next Configure. Forbidding reuse makes
        // libcurl close the connection, so no later request picks it up.
        m_heldBack = true;
        m_findings.result = kInvalidPeerCertificate;
        curl.Set(CURLOPT_FORBID_REUSE, 1L);
        return false;
    }
    m_closeNotify = SslHooks::CloseNotifyOf(curl.Easy());
    // The exchange empties the string, so the verdicts go out with one request and are not
    // repeated on the next.
    if (!m_unsentVlxVerdicts.empty())
        curl.Headers().Append(("qv-vlx: " + std::exchange(m_unsentVlxVerdicts, {})).c_str());
    return true;
}

// Falls back to the system clock if SslCtxCallback obtained no trusted time.
PendingOperation& RequestTls::StartRevocationCheck() {
    return m_revocation.StartRevocationCheck(m_trustedTime.value_or(vek::datetime::GetSystemTimeAsFileTime()));
}

// The connection that prompted the check is not used again, but a good verdict releases its
// sessions, and RevocationCheck remembers the chain for the next handshake.
vek::result_t RequestTls::OnStopRevocationCheck() {
    const vek::result_t result = m_revocation.OnStopRevocationCheck();
    if (vek::Succeeded(result))
        m_sessions.OnRevocationPassed();
    return result;
}

}  // namespace wirehub::http_client
