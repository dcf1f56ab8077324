#pragma once

#include <openssl/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "support/temp_dir.h"

namespace wirehub::test {

// Times are counted from now. DER bytes travel in strings; vek::AsBytes views them.

enum class KeyType { kP256, kP384, kRsa512, kRsa1024, kRsa2048, kDsa2048, kEd25519 };

struct CertificateSpec {
    /// By default "localhost", or a name of its own for an authority.
    std::string commonName;
    KeyType key = KeyType::kP256;
    std::string digest = "SHA256";
    std::chrono::seconds notBefore = -std::chrono::hours(24);
    std::chrono::seconds notAfter = std::chrono::hours(24 * 30);

    /// In the words of OpenSSL's configuration files, such as {"tlsfeature", "status_request"},
    /// {"authorityInfoAccess", "OCSP;URI:http://..."} or {"crlDistributionPoints", "URI:http://..."}.
    /// They replace the defaults (a leaf is valid for localhost, 127.0.0.1 and ::1); an empty value drops one.
    std::map<std::string, std::string> extensions;
};

struct CrlSpec;
struct OcspSpec;

/// The files that a TLS server or client takes.
struct PemFiles {
    std::filesystem::path certificate;  ///< The certificate alone.
    std::filesystem::path chain;        ///< The certificate, then its intermediates.
    std::filesystem::path key;
    std::filesystem::path ca;  ///< The root.
};

/// A certificate with its key and its issuers, made at run time. Copies are cheap.
class Certificate {
public:
    static Certificate Root(CertificateSpec spec = {});
    static Certificate SelfSigned(CertificateSpec spec = {});
    Certificate IssueCa(CertificateSpec spec = {}) const;
    Certificate Issue(CertificateSpec spec = {}) const;

    /// A DER list of revoked certificates, in this authority's name.
    std::string MakeCrl(const CrlSpec& spec) const;

    /// A DER OCSP response about this certificate.
    std::string MakeOcspResponse(const OcspSpec& spec) const;

    /// Whether a DER OCSP request asks about this certificate.
    bool IsAskedAboutBy(std::string_view ocspRequest) const;

    std::string Der() const;
    std::string Pem() const;
    std::string KeyDer() const;
    std::string KeyPem() const;

    /// This certificate and its intermediates, as a server sends them.
    std::string ChainPem() const;

    /// From this certificate up to its root.
    std::vector<Certificate> Chain() const;
    const Certificate& Issuer() const { return m_issuer ? *m_issuer : *this; }

    PemFiles WriteFiles(const TempDir& folder, const std::string& name = "server") const;

    X509* Native() const { return m_certificate.get(); }
    EVP_PKEY* Key() const { return m_key.get(); }

private:
    Certificate(const CertificateSpec& spec, const Certificate* issuer);

    std::shared_ptr<const Certificate> m_issuer;
    std::shared_ptr<EVP_PKEY> m_key;
    std::shared_ptr<X509> m_certificate;
};

struct CrlSpec {
    std::vector<Certificate> revoked;
    std::chrono::seconds thisUpdate = -std::chrono::hours(1);
    std::optional<std::chrono::seconds> nextUpdate = std::chrono::hours(24);

    /// Another key than the authority's makes a forgery.
    std::optional<Certificate> signer;
    /// Signs an RSA authority's list by RSASSA-PSS, with SHA-256, a mask of SHA-384 and 32 bytes of salt.
    bool pss = false;
    /// Entries whose serials name no certificate, to make a long list.
    std::size_t unnamedEntries = 0;

    /// Of the list and of each entry, as for a certificate: {"2.5.29.27", "critical,DER:02:01:01"} (a delta CRL),
    /// {"issuingDistributionPoint", "critical,onlyuser:TRUE"}, or an OID with "critical,DER:05:00".
    std::map<std::string, std::string> extensions;
    std::map<std::string, std::string> entryExtensions;
};

enum class OcspStatus { kGood, kRevoked, kUnknown };

struct OcspSpec {
    OcspStatus status = OcspStatus::kGood;
    std::chrono::seconds thisUpdate = -std::chrono::hours(1);
    std::optional<std::chrono::seconds> nextUpdate = std::chrono::hours(24);

    /// Signs in the issuer's place, and is sent along: a delegated responder, or a forger.
    std::optional<Certificate> signer;
};

/// What most tests need: a root and a certificate for localhost, also as files.
struct TestPki {
    TempDir folder;
    Certificate root = Certificate::Root();
    Certificate server = root.Issue();
    PemFiles files = server.WriteFiles(folder);
};

}  // namespace wirehub::test
