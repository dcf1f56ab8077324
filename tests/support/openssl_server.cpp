/*
 * Writes a certificate's files to a temporary folder, runs `openssl s_server` on them and waits
 * until its port listens. The command line needs m_folder and m_port, so both must be declared
 * before m_process.
 */
#include "support/openssl_server.h"

namespace wirehub::test {
namespace {

// Leaf and root make a chain of two, with nothing between them to send. From three links on, the
// issuers go into a file, without the root, which ChainPem leaves out.
std::vector<std::string> CommandLine(const Certificate& certificate, const TempDir& folder, std::uint16_t port,
                                     const std::vector<std::string>& options) {
    const PemFiles files = certificate.WriteFiles(folder);
    // clang-format off
    std::vector<std::string> arguments = {
        "openssl", "s_server", "-www", "-no-CAfile", "-no-CApath", "-no-CAstore", "-cipher", "ALL:@SECLEVEL=0",
        "-accept", "127.0.0.1:" + std::to_string(port), "-cert", files.certificate, "-key", files.key};
    // clang-format on
    if (certificate.Chain().size() > 2)
        arguments.insert(arguments.end(),
                         {"-cert_chain", folder.Write("issuers.crt", certificate.Issuer().ChainPem())});
    arguments.insert(arguments.end(), options.begin(), options.end());
    return arguments;
}

}  // namespace

OpenSslServer::OpenSslServer(const Certificate& certificate, const std::vector<std::string>& options)
    : m_process(CommandLine(certificate, m_folder, m_port, options)) {
    m_process.WaitUntilListening(m_port);
}

}  // namespace wirehub::test
