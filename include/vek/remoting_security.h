#pragma once

#include <vek/ip_address.h>
#include <vek/serialization.h>

#include <optional>

/// The records with which the host's remoting channel describes the security of a connection.
/// Certificates and private keys are DER, one object to a field. "Encrypted" means by the host's IMemoryCryptor.
namespace vek::remoting {

/// Sessions keep this record for the host and read nothing of it.
struct TcpClientInfo {
    static constexpr serid_t SERID = 0xc4e290e2;

    network::IpEndpoint remoteEndpoint;
    network::IpEndpoint localEndpoint;
};

enum class TlsCiphers : std::uint64_t {
    Default = 0,
    NullEncryption = 1,  ///< Integrity without secrecy: NULL-SHA on TLS 1.2, which needs an RSA certificate.
    Strong = 2,
};

inline constexpr std::int32_t kDefaultChainDepth = -1;

struct TlsServerSecurity {
    static constexpr serid_t SERID = 0x83412fb5;

    vector_t<bytes_t> certificateChain;  ///< The server's own certificate first.
    bytes_t privateKey;
    bool verifyPeer = false;  ///< Demands a client certificate that leads to one of the roots.
    vector_t<bytes_t> rootCertificates;
    std::int32_t maxChainDepth = kDefaultChainDepth;
    TlsCiphers ciphers = TlsCiphers::Default;
};

/// Any server whose chain leads to one of the roots is trusted, whatever its name.
struct TlsClientSecurity {
    static constexpr serid_t SERID = 0xa3027074;

    vector_t<bytes_t> rootCertificates;
    std::int32_t maxChainDepth = kDefaultChainDepth;
    vector_t<bytes_t> certificateChain;  ///< Offered only together with a key.
    bytes_t privateKey;
    TlsCiphers ciphers = TlsCiphers::Default;
};

namespace iana_cipher_suite {

struct cipher_suite {
    std::uint8_t high = 0;
    std::uint8_t low = 0;

    bool operator==(const cipher_suite&) const = default;
};

}  // namespace iana_cipher_suite

/// Stands for TLS_AES_256_GCM_SHA384.
inline constexpr iana_cipher_suite::cipher_suite DefaultPskCipherSuite{0xff, 0xff};

/// Called inside a server session's Handshake, for each identity that the client offers.
struct ITlsPskCallback : IObject {
    using Extends = IObject;

    /// Gives the identity's key, encrypted. A failure ends the handshake.
    virtual result_t RequestPresharedKey(RecordRef clientInfo, iana_cipher_suite::cipher_suite cipherSuite,
                                         bytes_view_t identity, bytes_t& key) = 0;
};

struct TlsPskServerSecurity {
    static constexpr serid_t SERID = 0xc07bf7ac;

    vector_t<iana_cipher_suite::cipher_suite> cipherSuites;  ///< Empty for the usual suites of TLS 1.3.
    objptr_t<ITlsPskCallback> callback;
};

struct TlsPskClientSecurity {
    static constexpr serid_t SERID = 0x82e05a4a;

    iana_cipher_suite::cipher_suite cipherSuite = DefaultPskCipherSuite;
    bytes_t identify;  ///< The identity, encrypted.
    bytes_t key;       ///< Encrypted.
};

enum class sspi_package : std::uint8_t { Nothing = 0, Kerberos = 1, NTLM = 2, Negotiate = 3 };

/// Who the client of an SSPI session is.
struct ISspiSessionInfo : Interface<0x3bb3ba8f> {
    /// The client's realm or domain.
    virtual result_t GetAuthorityName(wstring_t& name) = 0;

    /// "user@REALM" under Kerberos and "DOMAIN\user" under NTLM.
    virtual result_t GetUserName(wstring_t& name) = 0;

    /// The record lives as long as the session.
    virtual result_t GetClientInfo(RecordRef& clientInfo) = 0;
};

/// Called inside a server session's Handshake once the client is known, while the thread impersonates it. So with a
/// callback every client needs a local account, and the server the privilege to act as it.
struct ISspiServerCallback : IObject {
    using Extends = IObject;

    /// A failure refuses the connection and is what Handshake returns.
    virtual result_t ApproveConnection(ISspiSessionInfo* session) = 0;
};

struct SspiServerSecurity {
    static constexpr serid_t SERID = 0x71b2f34c;

    sspi_package package = sspi_package::Nothing;
    objptr_t<ISspiServerCallback> callback;  ///< Optional.
};

/// Both are wide text, encrypted. When either is empty, the current user's credentials are used.
struct SspiCredentials {
    bytes_t userName;  ///< "user", "DOMAIN\user" or "user@domain".
    bytes_t password;
};

struct SspiClientSecurity {
    static constexpr serid_t SERID = 0x38992fac;

    sspi_package package = sspi_package::Nothing;
    wstring_t targetName;  ///< "service/host" or a principal. Kerberos needs one.
    std::optional<SspiCredentials> credentials;
};

// A client's settings in the form that the hasher takes.

struct TlsSecuritySettings : TlsClientSecurity {
    static constexpr serid_t SERID = 0xbeacfe80;
};

struct TlsPskSecuritySettings : TlsPskClientSecurity {
    static constexpr serid_t SERID = 0x0b6e35b4;
};

struct SspiSecuritySettings : SspiClientSecurity {
    static constexpr serid_t SERID = 0xf75fd968;
};

}  // namespace vek::remoting
