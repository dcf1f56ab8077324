#pragma once

#include <vek/remoting_security.h>

#include <array>

namespace wirehub {

/// Offers ISecureLogicFactory and ISecureSettingsHasherFactory. What it makes may outlive it.
inline constexpr vek::clsid_t kSecureLogicFactoryClassId = 0xd7eb7d14;

/// A success: send what GetNetworkData yields, put more of the peer's bytes, and call again.
inline constexpr vek::result_t kSecureInProgress = 0x20010001;
inline constexpr vek::result_t kSecurePeerClosed = 0x80020223;
inline constexpr vek::result_t kSecureProtocolError = 0x80020227;

/// The peer's certificate is missing or not trusted, or the peer does not know the pre-shared key.
inline constexpr vek::result_t kSecurePeerNotVerified = 0x80020228;

/// The security of one connection, without its socket: the channel carries bytes between the session and the peer.
/// Calls from several threads are serialised. No data is protected or delivered before the peer has been accepted.
struct ISecureSession : vek::Interface<0x096a94d7> {
    /// Takes bytes that came from the peer.
    virtual vek::result_t PutNetworkData(vek::bytes_view_t received) = 0;

    /// Moves bytes that have to go to the peer into `buffer`. Call it after every other operation, until `filled` is
    /// empty.
    virtual vek::result_t GetNetworkData(std::span<std::uint8_t> buffer, vek::bytes_view_t& filled) = 0;

    /// kSecureInProgress until the session is established. A failure ends it.
    virtual vek::result_t Handshake() = 0;

    /// Protects `data` for GetNetworkData, and may overwrite it.
    virtual vek::result_t Encrypt(std::span<std::uint8_t> data) = 0;

    /// Recovers the peer's data into `buffer`. Call it until `filled` is empty.
    virtual vek::result_t Decrypt(std::span<std::uint8_t> buffer, vek::bytes_view_t& filled) = 0;

    /// TLS sends its closing alert, and answers kSecureInProgress until the peer's has come.
    virtual vek::result_t Shutdown() = 0;

    /// Copies a vek::remoting::TcpClientInfo for the server's callback. Only before the handshake.
    virtual vek::result_t SetClientInfo(vek::RecordRef clientInfo) = 0;
};

/// Makes the calling thread open files as the local account of an SSPI session's client. That takes a privilege,
/// unless the account is the server's own.
struct ISessionImpersonator : vek::Interface<0xe4b9137d> {
    virtual vek::result_t Impersonate() = 0;
    virtual vek::result_t Revert() = 0;
};

/// Offered by SSPI sessions, like vek::remoting::ISspiSessionInfo.
struct IImpersonatorProvider : vek::Interface<0x4a3b0be1> {
    /// Null for a client's session. No reference is added.
    virtual ISessionImpersonator* GetImpersonator() = 0;
};

/// What the sessions of one listening endpoint share. Called from any thread.
struct ISecureServerLogic : vek::Interface<0x8147ab9f> {
    virtual vek::result_t CreateSession(ISecureSession** session) = 0;
};

/// The type of the settings record chooses between TLS, TLS with a pre-shared key and SSPI. Called from any thread.
struct ISecureLogicFactory : vek::Interface<0xa7f8a299> {
    virtual vek::result_t CreateServerLogic(const vek::RecordRef& settings, ISecureServerLogic** logic) = 0;

    /// With a Kerberos password this asks the KDC, and fails when the password is wrong.
    virtual vek::result_t CreateClientSession(const vek::RecordRef& settings, ISecureSession** session) = 0;
};

using SettingsHash = std::array<std::uint8_t, 32>;

/// Lets the channel compare settings without keeping their secrets. Called from any thread.
struct ISecureSettingsHasher : vek::Interface<0x8df463b0> {
    /// The fingerprint of one of the three ...SecuritySettings records, comparable only with those of the same hasher.
    /// It is all zero for type 0; a record of any other type has no fields to hash, so all such records share one
    /// fingerprint. A failure is thrown.
    virtual SettingsHash Hash(const vek::RecordRef& settings) = 0;
};

struct ISecureSettingsHasherFactory : vek::Interface<0x38198d4a> {
    virtual vek::result_t CreateSettingsHasher(ISecureSettingsHasher** hasher) = 0;
};

}  // namespace wirehub
