#pragma once

#include <mutex>

#include "secure/session_base.h"
#include "secure/sspi_framing.h"
#include "sspi/context.h"

namespace wirehub::secure {

/// A connection under Kerberos, NTLM or Negotiate, in either role: tokens and messages travel in frames.
/// One lock serialises the operations. It is left only around the server's callback, which may ask about the session.
class SspiSecureSession final
    : public SessionBase<vek::remoting::ISspiSessionInfo, IImpersonatorProvider, ISessionImpersonator> {
public:
    SspiSecureSession(vek::IServiceLocator* locator, const vek::remoting::SspiServerSecurity& settings);
    SspiSecureSession(vek::IServiceLocator* locator, const vek::remoting::SspiClientSecurity& settings);

    vek::result_t PutNetworkData(vek::bytes_view_t networkIn) override;
    vek::result_t GetNetworkData(std::span<std::uint8_t> buffer, vek::bytes_view_t& filled) override;
    vek::result_t Handshake() override;
    vek::result_t Encrypt(std::span<std::uint8_t> data) override;
    vek::result_t Decrypt(std::span<std::uint8_t> buffer, vek::bytes_view_t& filled) override;
    vek::result_t Shutdown() override;

    vek::result_t GetAuthorityName(vek::wstring_t& name) override;
    vek::result_t GetUserName(vek::wstring_t& name) override;
    vek::result_t GetClientInfo(vek::RecordRef& clientInfo) override;

    ISessionImpersonator* GetImpersonator() override { return IsServer() ? this : nullptr; }
    vek::result_t Impersonate() override;
    vek::result_t Revert() override;

private:
    enum class Stage { kNew, kHandshaking, kApproving, kEstablished, kEnded };

    using Lock = std::unique_lock<std::mutex>;
    using NameQuery = sspi::Status (sspi::Context::*)(vek::string_t&) const;

    bool IsServer() const noexcept { return m_serverSecurity.package != vek::remoting::sspi_package::Nothing; }
    bool IsWaitingForData() const noexcept { return m_expectedSize > m_inBuffer.View().size(); }

    vek::result_t ReadFrame(SspiMessage& message);
    vek::result_t Step(const SspiMessage& message, Lock& lock);
    vek::result_t ProcessSspiStatus(const sspi::Status& status, vek::bytes_view_t token);
    vek::result_t Approve(Lock& lock);
    vek::result_t ImpersonateClient();
    vek::result_t DecryptFrame();
    vek::result_t GetName(NameQuery query, vek::string_view_t failure, vek::wstring_t& name);

    /// Traces a failure, with `text` and the status.
    bool Succeeded(const sspi::Status& status, vek::string_view_t text,
                   vek::SourceLocation where = vek::SourceLocation::current()) const noexcept;

    const vek::remoting::SspiServerSecurity m_serverSecurity;  ///< Without a package in a client.
    const vek::wstring_t m_targetName;
    const sspi::Package m_package;
    const sspi::Credentials m_credentials;

    std::mutex m_mutex;
    Stage m_stage = Stage::kNew;
    vek::result_t m_endResult = vek::kInvalidState;  ///< What Handshake answers once the session has ended.
    sspi::Context m_contextHandle;
    ByteQueue m_inBuffer;
    std::uint64_t m_expectedSize = 0;  ///< With fewer bytes in m_inBuffer there is no point in reading it.
    ByteQueue m_plaintext;
    ByteQueue m_outBuffer;
};

/// The settings of an SSPI endpoint; each session acquires the server's credentials for itself.
class SspiServerLogic final : public vek::Implements<ISecureServerLogic> {
public:
    SspiServerLogic(vek::IServiceLocator* locator, const vek::remoting::SspiServerSecurity& settings);

    vek::result_t CreateSession(ISecureSession** session) override;

private:
    const vek::objptr_t<vek::IServiceLocator> m_locator;
    const vek::objptr_t<vek::ITracer> m_tracer;
    const vek::remoting::SspiServerSecurity m_serverSecurity;
};

}  // namespace wirehub::secure
