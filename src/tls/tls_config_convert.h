#pragma once

#include <wirehub/tls_config.h>

#include <vector>

/// Turns the codes of a TlsConfig into the texts and numbers that OpenSSL takes.
namespace wirehub::tls_config_convert {

/// The suites' names, joined by colons. Throws vek::kInvalidArgument for a code that names no suite.
vek::string_t MakeCipherList(std::span<const CipherSuite> suites);

/// The suites of TLS 1.3 that a cipher list names.
vek::string_t MakeTls13CipherSuites(vek::string_view_t cipherList);

/// The key-exchange groups that the suites name.
vek::string_t MakeGroupsList(std::span<const CipherSuite> suites);

/// Throws vek::kNotSupported for an unknown algorithm.
std::vector<int> MakeSignatureNids(std::span<const SignatureAlgorithm> algorithms);

/// Whether `name` is a whole entry of a list that is joined by colons.
bool ListContains(vek::string_view_t list, vek::string_view_t name) noexcept;

}  // namespace wirehub::tls_config_convert
