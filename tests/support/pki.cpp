/*
 * Makes certificates, CRLs and OCSP responses with OpenSSL at run time. The factories fill a
 * specification with the defaults of an authority or a leaf and pass it to the private
 * constructor, which generates a key, fills the certificate and signs it with the issuer's key. A
 * certificate shares ownership of its issuer, and one without an issuer counts as its own, which
 * is how roots sign themselves. Check turns a failed OpenSSL call into an exception.
 */
#include "support/pki.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <atomic>

#include "crypto/bio.h"
#include "crypto/der.h"
#include "crypto/trace.h"

namespace wirehub::test {
namespace {

using TimePtr = platform::UniqueHandle<ASN1_TIME, ASN1_TIME_free>;
using KeyContextPtr = platform::UniqueHandle<EVP_PKEY_CTX, EVP_PKEY_CTX_free>;

// Raised before each use, for serials and for default authority names alike. If a default root
// comes first, it is named "Test CA 4097" (0x1001) and has the serial 0x1002.
std::atomic<long> g_lastSerial = 0x1000;
/// Far above the serials of the certificates made here.
constexpr std::uint64_t kFirstUnnamedSerial = std::uint64_t{1} << 40;

// The location is a default argument, so that the error names the line of the caller and not this
// one.
void Check(bool succeeded, vek::SourceLocation where = vek::SourceLocation::current()) {
    if (!succeeded)
        throw vek::RuntimeError(vek::trace::ToText(crypto::SslError()), where);
}

template <class T>
std::string Encode(int (*encode)(const T*, unsigned char**), const T* object) {
    return std::string(vek::AsText(crypto::ToDer(encode, object)));
}

// OpenSSL allocates the time, and the handle owns it. No offset gives null, by which
// OCSP_basic_add1_status leaves nextUpdate out.
TimePtr FromNow(std::optional<std::chrono::seconds> offset) {
    return TimePtr(offset ? X509_gmtime_adj(nullptr, offset->count()) : nullptr);
}

// DSA needs domain parameters before a key can be generated from them. The caller owns the
// returned key.
EVP_PKEY* GenerateDsaKey() {
    const KeyContextPtr domain(EVP_PKEY_CTX_new_id(EVP_PKEY_DSA, nullptr));
    EVP_PKEY* parameters = nullptr;
    Check(EVP_PKEY_paramgen_init(domain.get()) == 1 && EVP_PKEY_paramgen(domain.get(), &parameters) == 1);
    // The temporary KeyPtr frees the parameters at the end of this line. The generator holds a
    // reference of its own, so they live on as long as it needs them.
    const KeyContextPtr generator(EVP_PKEY_CTX_new(crypto::KeyPtr(parameters).get(), nullptr));
    EVP_PKEY* key = nullptr;
    Check(EVP_PKEY_keygen_init(generator.get()) == 1 && EVP_PKEY_keygen(generator.get(), &key) == 1);
    return key;
}

// The caller owns the key. Null, from a failed generation, makes X509_set_pubkey fail in the
// constructor, and Check throws there.
EVP_PKEY* GenerateKey(KeyType type) {
    // clang-format off
    switch (type) {
    case KeyType::kP256: return EVP_EC_gen("P-256");
    case KeyType::kP384: return EVP_EC_gen("P-384");
    case KeyType::kRsa512: return EVP_RSA_gen(512);
    case KeyType::kRsa1024: return EVP_RSA_gen(1024);
    case KeyType::kRsa2048: return EVP_RSA_gen(2048);
    case KeyType::kDsa2048: return GenerateDsaKey();
    case KeyType::kEd25519: return EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    }
    // clang-format on
    return nullptr;
}

/// EdDSA takes no digest of its own.
const EVP_MD* DigestFor(EVP_PKEY* key, const EVP_MD* digest) {
    return EVP_PKEY_get_base_id(key) == EVP_PKEY_ED25519 ? nullptr : digest;
}

void SignByPss(X509_CRL* crl, EVP_PKEY* key) {
    const platform::UniqueHandle<EVP_MD_CTX, EVP_MD_CTX_free> context(EVP_MD_CTX_new());
    // Belongs to the digest context and is not freed here. EVP_DigestSignInit sets it, so that
    // call must stay first in the chain of conditions.
    EVP_PKEY_CTX* keyContext = nullptr;
    Check(context && EVP_DigestSignInit(context.get(), &keyContext, EVP_sha256(), nullptr, key) == 1 &&
          EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PSS_PADDING) == 1 &&
          EVP_PKEY_CTX_set_rsa_mgf1_md(keyContext, EVP_sha384()) == 1 &&
          EVP_PKEY_CTX_set_rsa_pss_saltlen(keyContext, 32) == 1 && X509_CRL_sign_ctx(crl, context.get()) > 0);
}

CertificateSpec AsAuthority(CertificateSpec spec) {
    // Verifiers look up issuers by name, so two authorities of one test should not share a default
    // name.
    if (spec.commonName.empty())
        spec.commonName = "Test CA " + std::to_string(++g_lastSerial);
    // insert keeps entries that exist, so the caller's value wins over a default. An empty value
    // also holds its place here, and AddExtensions then skips it.
    spec.extensions.insert({{"basicConstraints", "critical,CA:TRUE"},
                            {"keyUsage", "critical,keyCertSign,cRLSign,digitalSignature"},
                            {"subjectKeyIdentifier", "hash"}});
    return spec;
}

CertificateSpec AsLeaf(CertificateSpec spec) {
    if (spec.commonName.empty())
        spec.commonName = "localhost";
    // A caller's entry replaces the whole value: with "DNS:example.com" as subjectAltName,
    // localhost and both addresses are gone.
    spec.extensions.insert({{"basicConstraints", "CA:FALSE"},
                            {"extendedKeyUsage", "serverAuth,clientAuth"},
                            {"subjectAltName", "DNS:localhost,IP:127.0.0.1,IP:::1"}});
    return spec;
}

template <class Add>
void AddExtensions(X509V3_CTX& context, const std::map<std::string, std::string>& extensions, Add add) {
    for (const auto& [name, value] : extensions) {
        if (value.empty())
            continue;
        // The OpenSSL functions behind `add` copy the extension, so this handle frees its own one
        // in each round.
        const platform::UniqueHandle<X509_EXTENSION, X509_EXTENSION_free> extension(
            X509V3_EXT_nconf(nullptr, &context, name.c_str(), value.c_str()));
        Check(extension && add(extension.get()));
    }
}

void AddExtensions(X509* certificate, X509* issuer, const std::map<std::string, std::string>& extensions) {
    X509V3_CTX context{};
    // "hash" as subjectKeyIdentifier is computed from the public key of the certificate given
    // here, so that key must be set before.
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    AddExtensions(context, extensions,
                  [&](X509_EXTENSION* extension) { return X509_add_ext(certificate, extension, -1); });
}

// The id holds hashes of the issuer's name and key, and the serial. OCSP_id_cmp also compares the
// hash algorithm, so a request that uses another digest than SHA-1 does not match.
crypto::OcspCertIdPtr IdOf(const Certificate& certificate) {
    return crypto::OcspCertIdPtr(OCSP_cert_to_id(EVP_sha1(), certificate.Native(), certificate.Issuer().Native()));
}

}  // namespace

// Copying the issuer only shares its key and certificate, and lets this certificate outlive the
// object that issued it.
Certificate::Certificate(const CertificateSpec& spec, const Certificate* issuer)
    : m_issuer(issuer ? std::make_shared<Certificate>(*issuer) : nullptr),
      m_key(GenerateKey(spec.key), EVP_PKEY_free),
      m_certificate(X509_new(), X509_free) {
    X509* certificate = Native();
    Check(X509_set_version(certificate, X509_VERSION_3) && X509_set_pubkey(certificate, Key()));
    Check(ASN1_INTEGER_set(X509_get_serialNumber(certificate), ++g_lastSerial));
    // Both ends are offsets from now: a notAfter of -3600 seconds makes a certificate that expired
    // an hour ago.
    Check(X509_set1_notBefore(certificate, FromNow(spec.notBefore).get()));
    Check(X509_set1_notAfter(certificate, FromNow(spec.notAfter).get()));
    Check(X509_NAME_add_entry_by_NID(X509_get_subject_name(certificate), NID_commonName, MBSTRING_UTF8,
                                     vek::AsBytes(spec.commonName).data(), -1, -1, 0));
    // Without an issuer this reads the subject name set just above, so the subject must come
    // first.
    Check(X509_set_issuer_name(certificate, X509_get_subject_name(Issuer().Native())));
    AddExtensions(certificate, Issuer().Native(), spec.extensions);
    // Last, because the signature covers everything set before. The digest comes from this
    // specification, but the issuer's key decides whether it is used: a P-256 leaf under an
    // Ed25519 root is signed without one.
    Check(X509_sign(certificate, Issuer().Key(), DigestFor(Issuer().Key(), EVP_get_digestbyname(spec.digest.c_str()))) >
          0);
}

Certificate Certificate::Root(CertificateSpec spec) {
    return {AsAuthority(std::move(spec)), nullptr};
}

Certificate Certificate::SelfSigned(CertificateSpec spec) {
    return {AsLeaf(std::move(spec)), nullptr};
}

Certificate Certificate::IssueCa(CertificateSpec spec) const {
    return {AsAuthority(std::move(spec)), this};
}

Certificate Certificate::Issue(CertificateSpec spec) const {
    return {AsLeaf(std::move(spec)), this};
}

std::string Certificate::MakeCrl(const CrlSpec& spec) const {
    const crypto::X509CrlPtr crl(X509_CRL_new());
    Check(X509_CRL_set_version(crl.get(), X509_CRL_VERSION_2));
    Check(X509_CRL_set_issuer_name(crl.get(), X509_get_subject_name(Native())));
    Check(X509_CRL_set1_lastUpdate(crl.get(), FromNow(spec.thisUpdate).get()));
    if (spec.nextUpdate)
        Check(X509_CRL_set1_nextUpdate(crl.get(), FromNow(spec.nextUpdate).get()));
    X509V3_CTX context{};
    X509V3_set_ctx(&context, Native(), nullptr, nullptr, crl.get(), 0);
    AddExtensions(context, spec.extensions,
                  [&](X509_EXTENSION* extension) { return X509_CRL_add_ext(crl.get(), extension, -1); });
    for (const Certificate& revoked : spec.revoked) {
        X509_REVOKED* entry = X509_REVOKED_new();
        Check(X509_CRL_add0_revoked(crl.get(), entry));
        // The list owns the entry since the call above, so the pointer is only borrowed while the
        // fields are filled in.
        Check(X509_REVOKED_set_serialNumber(entry, X509_get_serialNumber(revoked.Native())));
        Check(X509_REVOKED_set_revocationDate(entry, FromNow(spec.thisUpdate).get()));
        AddExtensions(context, spec.entryExtensions,
                      [&](X509_EXTENSION* extension) { return X509_REVOKED_add_ext(entry, extension, -1); });
    }
    for (std::size_t serial = 0; serial < spec.unnamedEntries; ++serial) {
        X509_REVOKED* entry = X509_REVOKED_new();
        Check(X509_CRL_add0_revoked(crl.get(), entry));
        const platform::UniqueHandle<ASN1_INTEGER, ASN1_INTEGER_free> number(ASN1_INTEGER_new());
        // The serials count up from 2^40, so three entries get 2^40, 2^40 + 1 and 2^40 + 2. The
        // entry copies the number.
        Check(ASN1_INTEGER_set_uint64(number.get(), kFirstUnnamedSerial + serial) &&
              X509_REVOKED_set_serialNumber(entry, number.get()) &&
              X509_REVOKED_set_revocationDate(entry, FromNow(spec.thisUpdate).get()));
    }
    // Puts the entries in the order of their serials. This changes the bytes to be signed, so it
    // must precede the signature.
    Check(X509_CRL_sort(crl.get()));
    // value_or returns a temporary copy, but the key is shared with spec.signer or this object, so
    // the pointer stays valid.
    EVP_PKEY* key = spec.signer.value_or(*this).Key();
    if (spec.pss)
        SignByPss(crl.get(), key);
    else
        Check(X509_CRL_sign(crl.get(), key, DigestFor(key, EVP_sha256())) > 0);
    return Encode(i2d_X509_CRL, crl.get());
}

std::string Certificate::MakeOcspResponse(const OcspSpec& spec) const {
    const crypto::OcspBasicResponsePtr basic(OCSP_BASICRESP_new());
    const TimePtr thisUpdate = FromNow(spec.thisUpdate);
    // The cast relies on OcspStatus keeping OpenSSL's order: good 0, revoked 1, unknown 2. The
    // reason and the first of the two times matter only for a revoked certificate.
    Check(OCSP_basic_add1_status(basic.get(), IdOf(*this).get(), static_cast<int>(spec.status),
                                 OCSP_REVOKED_STATUS_KEYCOMPROMISE, thisUpdate.get(), thisUpdate.get(),
                                 FromNow(spec.nextUpdate).get()));
    const Certificate signer = spec.signer.value_or(Issuer());
    Check(OCSP_basic_sign(basic.get(), signer.Native(), signer.Key(), EVP_sha256(), nullptr, 0));
    const crypto::OcspResponsePtr response(OCSP_response_create(OCSP_RESPONSE_STATUS_SUCCESSFUL, basic.get()));
    return Encode(i2d_OCSP_RESPONSE, response.get());
}

bool Certificate::IsAskedAboutBy(std::string_view ocspRequest) const {
    const auto request = crypto::FromDer<crypto::OcspRequestPtr>(d2i_OCSP_REQUEST, vek::AsBytes(ocspRequest));
    // Only the first question counts. A request that cannot be parsed, or that asks nothing, gives
    // false.
    OCSP_ONEREQ* question = request ? OCSP_request_onereq_get0(request.get(), 0) : nullptr;
    return question && OCSP_id_cmp(OCSP_onereq_get0_id(question), IdOf(*this).get()) == 0;
}

std::string Certificate::Der() const {
    return Encode(i2d_X509, Native());
}

std::string Certificate::Pem() const {
    const crypto::BioPtr bio = crypto::MakeMemoryBio();
    Check(PEM_write_bio_X509(bio.get(), Native()));
    return std::string(crypto::MemoryBioText(bio.get()));
}

std::string Certificate::KeyDer() const {
    // Uses the key type's traditional structure where there is one, whereas KeyPem writes PKCS #8.
    return Encode(i2d_PrivateKey, Key());
}

std::string Certificate::KeyPem() const {
    const crypto::BioPtr bio = crypto::MakeMemoryBio();
    // No cipher is given, so the key is written unencrypted and a server can load it without a
    // passphrase.
    Check(PEM_write_bio_PrivateKey(bio.get(), Key(), nullptr, nullptr, 0, nullptr, nullptr));
    return std::string(crypto::MemoryBioText(bio.get()));
}

std::string Certificate::ChainPem() const {
    // Goes on only while the issuer has an issuer itself, which leaves the root out: leaf,
    // intermediate and root give two certificates. A root or a self-signed leaf gives just itself.
    return Pem() + (m_issuer && m_issuer->m_issuer ? m_issuer->ChainPem() : "");
}

std::vector<Certificate> Certificate::Chain() const {
    std::vector<Certificate> chain;
    // Follows m_issuer and not Issuer(), which returns the root itself at the top and would never
    // end the loop.
    for (const Certificate* link = this; link; link = link->m_issuer.get())
        chain.push_back(*link);
    return chain;
}

PemFiles Certificate::WriteFiles(const TempDir& folder, const std::string& name) const {
    return {.certificate = folder.Write(name + ".crt", Pem()),
            .chain = folder.Write(name + ".chain.crt", ChainPem()),
            .key = folder.Write(name + ".key", KeyPem()),
            .ca = folder.Write(name + ".ca.crt", Chain().back().Pem())};
}

}  // namespace wirehub::test
