#pragma once

#include <vek/containers.h>

namespace wirehub {

/// The lowest protocol version that a client accepts.
enum class TlsVersion : std::uint8_t { kTls10 = 0, kTls12 = 12, kTls13 = 13 };

enum class KeyExchange : std::uint8_t {
    kRsa = 1,
    kDh,
    kDhe,
    kEcdh,
    kEcdhe,
    // The rest also name the group that the client offers.
    kP256,
    kP384,
    kX25519,
    kSecp521r1,
    kFfdhe2048,
    kFfdhe3072,
    kFfdhe4096,
    kFfdhe6144,
    kFfdhe8192,
    kAny = 0xff,
};

enum class SuiteAuthentication : std::uint8_t { kRsa = 1, kDss, kEcdsa, kAny = 0xff };

enum class BulkCipher : std::uint8_t {
    kAes128 = 1,
    kAes256,
    kDes,
    kDes3,
    kRc4,
    kAes256Gcm,
    kAes128Gcm,
    kChaCha20,
    kChaCha20Poly1305,
    kAes128Ccm,
    kNone = 0xff,
};

enum class SuiteMac : std::uint8_t { kMd5 = 1, kSha, kSha256, kSha384, kPoly1305 };

/// A cipher suite as its four parts, the key exchange in the lowest byte. Some codes with zero bytes name a whole
/// family of suites, and the suites of TLS 1.3 have kAny in the two low bytes.
using CipherSuite = std::uint32_t;

constexpr CipherSuite MakeCipherSuite(KeyExchange keyExchange, SuiteAuthentication authentication, BulkCipher cipher,
                                      SuiteMac mac) noexcept {
    return CipherSuite(keyExchange) | CipherSuite(authentication) << 8 | CipherSuite(cipher) << 16 |
           CipherSuite(mac) << 24;
}

/// How a certificate is signed: the key type in the low byte and the hash in the high one.
using SignatureAlgorithm = std::uint16_t;

inline constexpr SignatureAlgorithm kRsaWithSha1 = 0x0000;
inline constexpr SignatureAlgorithm kRsaWithSha256 = 0x0100;
inline constexpr SignatureAlgorithm kRsaWithSha384 = 0x0200;
inline constexpr SignatureAlgorithm kRsaWithSha512 = 0x0300;
inline constexpr SignatureAlgorithm kEcdsaWithSha256 = 0x0101;
inline constexpr SignatureAlgorithm kEcdsaWithSha384 = 0x0201;

/// What a client asks of a TLS connection.
struct TlsConfig {
    /// The smallest keys that the server's chain may have, in bytes (256 for RSA-2048); 0 sets no minimum.
    std::uint32_t certificateRsaPublicKeySize = 0;
    std::uint32_t certificateECDSAPublicKeySize = 0;

    TlsVersion supportedTlsVersion = TlsVersion::kTls10;

    /// Applies to every certificate but the top one. Empty accepts what the TLS floor does: never MD5, and SHA-1 only
    /// when `supportedTlsVersion` is TLS 1.0, which OpenSSL's security level must then allow. A list that names SHA-1
    /// lets it through from any version.
    vek::vector_t<SignatureAlgorithm> serverCertificateSignatureAlgorithms;

    /// Empty leaves the choice to the TLS library.
    vek::vector_t<CipherSuite> cypherSuites;

    bool checkCertificateRevocation = false;
};

enum class ServerAuthenticationStrategy : std::uint32_t {
    /// The chain must end in one of the client's CA certificates.
    kUseCaCertificates = 0,

    /// When the client has no CA certificates, THE SERVER IS NOT AUTHENTICATED: no chain is verified, and anyone on
    /// the network can pose as the server. With CA certificates it is the same as kUseCaCertificates.
    kDontUseCaCertificates = 1,

    /// The host's trust service judges the chain, in its mode 1 or its mode 2.
    kUseVlxTrustMode1 = 2,
    kUseVlxTrustMode2 = 3,
};

constexpr bool UsesVlxTrust(ServerAuthenticationStrategy strategy) noexcept {
    return strategy == ServerAuthenticationStrategy::kUseVlxTrustMode1 ||
           strategy == ServerAuthenticationStrategy::kUseVlxTrustMode2;
}

enum class CertificateFormat : std::uint32_t { kDer = 0, kPem = 1 };

/// One DER certificate, or any number in PEM. The bytes are borrowed.
struct CertificateBlob {
    vek::bytes_view_t data;
    CertificateFormat format = CertificateFormat::kDer;
};

/// A client certificate whose key is given outright.
struct ClientAuth {
    /// PEM text, encrypted as narrow text by the host's vek::IMemoryCryptor.
    vek::bytes_t encryptedPrivateKey;

    /// PEM text.
    vek::string_t certificate;
};

/// What was found wrong with one certificate of a server's chain.
enum CertificateStatusFlags : std::uint32_t {
    kCertificateOtherError = 0x01,
    kCertificateTimeInvalid = 0x02,
    kCertificateSignatureInvalid = 0x04,
    kCertificateUntrusted = 0x08,
    kCertificateSubjectMismatch = 0x10,
};

/// A certificate of a server's chain, as those who judge the chain see it. The bytes are borrowed.
struct CertificateChainEntry {
    vek::bytes_view_t der;

    /// CertificateStatusFlags; 0 when nothing was found.
    std::uint32_t status = 0;
};

}  // namespace wirehub
