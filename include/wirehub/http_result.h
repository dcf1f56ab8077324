/*
 * Gives the network, TLS and revocation failures of the HTTP clients one shared set of numeric
 * codes and turns a code back into text for logs and messages. The constants and the switch in
 * HttpResultCodeToText form one table kept in two places, joined by kHttpFacility, which the
 * fallback uses to tell this list's codes from the framework's. Nothing here holds state or
 * allocates, so the lookup can run on any thread and in constant expressions.
 */
#pragma once

#include <vek/result.h>

namespace wirehub {

/// The codes of the HTTP facility: what both stacks give for a request that failed on the network, in TLS or in a
/// revocation check. Other failures keep the framework's codes (vek/result.h). Each stack maps its own failures onto
/// this one list, so where the stacks learn of a failure apart they may name it apart (see http_client.h).
inline constexpr std::uint32_t kHttpFacility = 0x2001;

// Each code is 0x80000000 | kHttpFacility << 16 | number. For number 1 that is 0x80000000 |
// 0x20010000 | 1 = 0xa0010001. The upper half must stay 0xa001, because the fallback of
// HttpResultCodeToText recognises the list by its facility.
inline constexpr vek::result_t kInvalidSslCertificatesPath = 0xa0010001;
inline constexpr vek::result_t kInvalidPeerCertificate = 0xa0010002;
inline constexpr vek::result_t kInvalidUrl = 0xa0010003;
inline constexpr vek::result_t kCouldntResolveProxy = 0xa0010004;
inline constexpr vek::result_t kCouldntResolveHost = 0xa0010005;
inline constexpr vek::result_t kCouldntConnect = 0xa0010006;
inline constexpr vek::result_t kTooManyRedirects = 0xa0010007;
inline constexpr vek::result_t kSslConnectError = 0xa0010008;
inline constexpr vek::result_t kProxyConnectForbidden = 0xa0010009;
inline constexpr vek::result_t kProxyConnectNoAuth = 0xa001000a;
inline constexpr vek::result_t kProxyConnectOther = 0xa001000b;
inline constexpr vek::result_t kUnsupportedProtocol = 0xa001000c;
inline constexpr vek::result_t kUnexpectedTlsProtocol = 0xa001000d;
inline constexpr vek::result_t kUnexpectedSignatureAlgorithm = 0xa001000e;
inline constexpr vek::result_t kUnexpectedCypherSuite = 0xa001000f;
inline constexpr vek::result_t kUnexpectedKeySize = 0xa0010010;
inline constexpr vek::result_t kUntrustedOscpSignature = 0xa0010011;
inline constexpr vek::result_t kUntrustedCrlSignature = 0xa0010012;
inline constexpr vek::result_t kCertificateUntrustedByOscpStappling = 0xa0010013;
inline constexpr vek::result_t kCertificateUntrustedByOscp = 0xa0010014;
inline constexpr vek::result_t kServerCertificateIsRevoked = 0xa0010015;
// Validity periods have a pair of codes, one for each end, repeated for the server's certificate,
// the CRL, the OCSP response and the stapled response, so a caller can tell which of the four was
// out of date.
inline constexpr vek::result_t kServerCertificateIsNotYetValid = 0xa0010016;
inline constexpr vek::result_t kServerCertificateHasExpired = 0xa0010017;
inline constexpr vek::result_t kCrlIsNotYetValid = 0xa0010018;
inline constexpr vek::result_t kCrlHasExpired = 0xa0010019;
inline constexpr vek::result_t kOcspResponseIsNotYetValid = 0xa001001a;
inline constexpr vek::result_t kOcspResponseHasExpired = 0xa001001b;
inline constexpr vek::result_t kOcspStapplingResponseIsNotYetValid = 0xa001001c;
inline constexpr vek::result_t kOcspStapplingResponseHasExpired = 0xa001001d;
inline constexpr vek::result_t kUnexpectedNetworkError = 0xa001001e;
inline constexpr vek::result_t kUnexpectedNetworkErrorOnCertificateRevocation = 0xa001001f;
// Numbers run without a gap in hexadecimal, so this is the 32nd code and the next free value is
// 0xa0010021. A new code also needs a case below: without one it still compiles, but its text is
// empty.
inline constexpr vek::result_t kCertificateRevocationRequestLimitExceeded = 0xa0010020;

/// The name of a code of the HTTP facility (empty when it has none), or the framework's text for any other code.
constexpr std::string_view HttpResultCodeToText(vek::result_t result) noexcept {
    // clang-format off
    switch (result) {
    // The cases return string literals, so the view stays valid for the whole run and the caller
    // frees nothing. Two constants with the same value would give duplicate case labels, which the
    // compiler rejects.
    case kInvalidSslCertificatesPath: return "InvalidSslCertificatesPath";
    case kInvalidPeerCertificate: return "InvalidPeerCertificate";
    case kInvalidUrl: return "InvalidUrl";
    case kCouldntResolveProxy: return "CouldntResolveProxy";
    case kCouldntResolveHost: return "CouldntResolveHost";
    case kCouldntConnect: return "CouldntConnect";
    case kTooManyRedirects: return "TooManyRedirects";
    case kSslConnectError: return "SslConnectError";
    case kProxyConnectForbidden: return "ProxyConnectForbidden";
    case kProxyConnectNoAuth: return "ProxyConnectNoAuth";
    case kProxyConnectOther: return "ProxyConnectOther";
    case kUnsupportedProtocol: return "UnsupportedProtocol";
    case kUnexpectedTlsProtocol: return "UnexpectedTlsProtocol";
    case kUnexpectedSignatureAlgorithm: return "UnexpectedSignatureAlgorithm";
    case kUnexpectedCypherSuite: return "UnexpectedCypherSuite";
    case kUnexpectedKeySize: return "UnexpectedKeySize";
    case kUntrustedOscpSignature: return "UntrustedOscpSignature";
    case kUntrustedCrlSignature: return "UntrustedCrlSignature";
    case kCertificateUntrustedByOscpStappling: return "CertificateUntrustedByOscpStappling";
    case kCertificateUntrustedByOscp: return "CertificateUntrustedByOscp";
    case kServerCertificateIsRevoked: return "ServerCertificateIsRevoked";
    case kServerCertificateIsNotYetValid: return "ServerCertificateIsNotYetValid";
    case kServerCertificateHasExpired: return "ServerCertificateHasExpired";
    case kCrlIsNotYetValid: return "CrlIsNotYetValid";
    case kCrlHasExpired: return "CrlHasExpired";
    case kOcspResponseIsNotYetValid: return "OcspResponseIsNotYetValid";
    case kOcspResponseHasExpired: return "OcspResponseHasExpired";
    case kOcspStapplingResponseIsNotYetValid: return "OcspStapplingResponseIsNotYetValid";
    case kOcspStapplingResponseHasExpired: return "OcspStapplingResponseHasExpired";
    case kUnexpectedNetworkError: return "UnexpectedNetworkError";
    case kUnexpectedNetworkErrorOnCertificateRevocation: return "eUnexpectedNetworkErrorOnCertificateRevocation";
    case kCertificateRevocationRequestLimitExceeded: return "eCertificateRevocationRequestLimitExceeded";
    // Reached by success codes, by the framework's failures and by numbers of this facility that
    // have no case. The facility test keeps the last kind away from the framework's lookup:
    // 0xa0010021, for example, gives an empty text.
    default: return vek::FacilityOf(result) == kHttpFacility ? "" : vek::GetResultCodeText(result);
    }
    // clang-format on
}

}  // namespace wirehub
