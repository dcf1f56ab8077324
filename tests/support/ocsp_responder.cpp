/*
 * Runs `openssl ocsp` over an index made from lists of good and revoked certificates. Building the
 * command line already writes the index and the PEM files, so m_folder must be declared before
 * m_process. CheckedAt gives the specification for certificates that point to such a responder.
 */
#include "support/ocsp_responder.h"

#include <openssl/x509.h>

#include <iomanip>
#include <sstream>

namespace wirehub::test {
namespace {

std::string SerialOf(const Certificate& certificate) {
    const ASN1_INTEGER* serial = X509_get0_serialNumber(certificate.Native());
    std::ostringstream text;
    text << std::hex << std::uppercase << std::setfill('0');
    // Two digits for each byte, with the zero kept: the bytes 10 0A become "100A". The width has
    // to be set again for each number.
    for (int i = 0; i < ASN1_STRING_length(serial); ++i)
        text << std::setw(2) << int{ASN1_STRING_get0_data(serial)[i]};
    return text.str();
}

/// The database of `openssl ca`: state, expiry, revocation time, serial number, file and a unique name.
std::string MakeIndex(const OcspResponderOptions& options) {
    std::string index;
    const auto add = [&index](const std::vector<Certificate>& certificates, const std::string& fields) {
        for (const Certificate& certificate : certificates)
            index += fields + "\t" + SerialOf(certificate) + "\tunknown\t/CN=" + SerialOf(certificate) + "\n";
    };
    // A valid entry has an empty revocation time, hence two tabs in a row: this one and the one
    // that the lambda appends.
    add(options.good, "V\t491231235959Z\t");
    add(options.revoked, "R\t491231235959Z\t200101000000Z,keyCompromise");
    return index;
}

std::vector<std::string> CommandLine(const TempDir& folder, std::uint16_t port, const Certificate& authority,
                                     const OcspResponderOptions& options) {
    const PemFiles signer = options.signer.value_or(authority).WriteFiles(folder, "signer");
    // clang-format off
    return {"openssl", "ocsp", "-port", std::to_string(port), "-ndays", "1", "-ignore_err",
            "-index", folder.Write("index.txt", MakeIndex(options)), "-CA", folder.Write("authority.crt", authority.Pem()),
            "-rsigner", signer.certificate, "-rkey", signer.key};
    // clang-format on
}

// Repeats the prefix for each URL: "URI:" with a and b gives "URI:a,URI:b". No URLs give an empty
// text, and the certificate then goes without that extension.
std::string Join(const std::string& prefix, const std::vector<std::string>& urls) {
    std::string text;
    for (const std::string& url : urls)
        text += (text.empty() ? "" : ",") + prefix + url;
    return text;
}

}  // namespace

OcspResponder::OcspResponder(std::uint16_t port, const Certificate& authority, const OcspResponderOptions& options)
    : m_process(CommandLine(m_folder, port, authority, options)) {
    m_process.WaitUntilListening(port);
}

CertificateSpec CheckedAt(const std::vector<std::string>& ocspUrls, const std::vector<std::string>& crlUrls) {
    return {.extensions = {{"authorityInfoAccess", Join("OCSP;URI:", ocspUrls)},
                           {"crlDistributionPoints", Join("URI:", crlUrls)}}};
}

}  // namespace wirehub::test
