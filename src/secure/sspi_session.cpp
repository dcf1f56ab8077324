#include "secure/sspi_session.h"

#include "secure/ntlm_strength.h"
#include "secure/sspi_credentials.h"
#include "vek/error/guard.h"
#include "vek/scope_exit.h"
#include "vek/security/impersonation.h"
#include "vek/text/utf.h"

namespace wirehub::secure {
namespace {

constexpr vek::string_view_t kCannotImpersonate = ", cannot impersonate with the remote security context, ";

}  // namespace

SspiSecureSession::SspiSecureSession(vek::IServiceLocator* locator, const vek::remoting::SspiServerSecurity& settings)
    : SessionBase(locator),
      m_serverSecurity(settings),
      m_package(ToPackage(settings.package)),
      m_credentials(AcquireServerCredentials(m_tracer.get(), m_package)) {}

SspiSecureSession::SspiSecureSession(vek::IServiceLocator* locator, const vek::remoting::SspiClientSecurity& settings)
    : SessionBase(locator),
      m_targetName(settings.targetName),
      m_package(ToPackage(settings.package)),
      m_credentials(AcquireClientCredentials(locator, m_tracer.get(), settings)) {}

vek::result_t SspiSecureSession::PutNetworkData(vek::bytes_view_t networkIn) {
    const Lock lock(m_mutex);
    return vek::Guard(m_tracer, "m_inBuffer.try_append_range(networkIn)", [&] { m_inBuffer.Append(networkIn); });
}

vek::result_t SspiSecureSession::GetNetworkData(std::span<std::uint8_t> buffer, vek::bytes_view_t& filled) {
    const Lock lock(m_mutex);
    filled = m_outBuffer.MoveTo(buffer);
    return vek::kOk;
}

vek::result_t SspiSecureSession::Handshake() {
    Lock lock(m_mutex);
    switch (m_stage) {
    case Stage::kNew:
        m_stage = Stage::kHandshaking;
        m_expectedSize = kSspiHeaderSize;
        return IsServer() ? kSecureInProgress : Step({}, lock);
    case Stage::kHandshaking:
        break;
    case Stage::kApproving:
        return kSecureInProgress;
    case Stage::kEstablished:
        return vek::kOk;
    case Stage::kEnded:
        return m_endResult;
    }

    if (IsWaitingForData()) {
        VEK_TRACE_DEBUG(m_tracer) << kTracePrefix << "handshake is waiting for data, " << m_inBuffer.View().size()
                                  << " of " << m_expectedSize << " bytes are received already";
        return kSecureInProgress;
    }
    SspiMessage message;
    const vek::result_t result = ReadFrame(message);
    return result == vek::kOk ? Step(message, lock) : result;
}

vek::result_t SspiSecureSession::Encrypt(std::span<std::uint8_t> data) {
    const Lock lock(m_mutex);
    VEK_RETURN_UNLESS(m_tracer, m_contextHandle && m_stage == Stage::kEstablished, vek::kInvalidState);
    VEK_TRACE_VERBOSE(m_tracer) << kTracePrefix << "encrypt message of " << data.size() << " bytes";
    // NTLM refuses an empty message, and the peer would only skip it.
    if (data.empty())
        return vek::kOk;

    return vek::Guard(m_tracer, [&] {
        vek::bytes_t token;
        vek::bytes_t encrypted;
        if (!Succeeded(m_contextHandle.Encrypt(data, token, encrypted), ", cannot encrypt message "))
            return vek::kUnspecifiedError;
        std::copy_n(encrypted.begin(), data.size(), data.begin());
        const std::uint32_t bodySize = WriteSspiMessage(
            m_outBuffer, SspiEncryptedData, {{SecBufferType::kToken, token}, {SecBufferType::kData, encrypted}});
        VEK_TRACE_VERBOSE(m_tracer) << kTracePrefix << "send encrypted message of " << bodySize << " bytes";
        return vek::kOk;
    });
}

vek::result_t SspiSecureSession::Decrypt(std::span<std::uint8_t> buffer, vek::bytes_view_t& filled) {
    filled = {};
    const Lock lock(m_mutex);
    if (IsWaitingForData())
        return kSecureInProgress;
    VEK_RETURN_UNLESS(m_tracer, m_contextHandle && m_stage == Stage::kEstablished, vek::kInvalidState);

    while (m_plaintext.View().empty()) {
        if (m_inBuffer.View().empty())
            return kSecureInProgress;
        if (const vek::result_t result = vek::Guard(m_tracer, [&] { return DecryptFrame(); }); result != vek::kOk)
            return result;
    }
    filled = m_plaintext.MoveTo(buffer);
    return vek::kOk;
}

vek::result_t SspiSecureSession::Shutdown() {
    const Lock lock(m_mutex);
    m_contextHandle = {};
    m_stage = Stage::kEnded;
    m_expectedSize = 0;
    return vek::kOk;
}

vek::result_t SspiSecureSession::GetAuthorityName(vek::wstring_t& name) {
    return GetName(&sspi::Context::GetAuthorityName, ", cannot get authority name from context, ", name);
}

vek::result_t SspiSecureSession::GetUserName(vek::wstring_t& name) {
    return GetName(&sspi::Context::GetUserName, ", cannot get user name from context, ", name);
}

vek::result_t SspiSecureSession::GetClientInfo(vek::RecordRef& clientInfo) {
    clientInfo = ClientInfo();
    return vek::kOk;
}

vek::result_t SspiSecureSession::Impersonate() {
    VEK_RETURN_UNLESS(m_tracer, m_serverSecurity.package != vek::remoting::sspi_package::Nothing, vek::kNotSupported);
    const Lock lock(m_mutex);
    const bool authenticated = m_stage == Stage::kApproving || m_stage == Stage::kEstablished;
    VEK_RETURN_UNLESS(m_tracer, m_contextHandle && authenticated, vek::kInvalidState);
    return vek::Guard(m_tracer, [&] { return ImpersonateClient(); });
}

vek::result_t SspiSecureSession::Revert() {
    VEK_RETURN_UNLESS(m_tracer, m_serverSecurity.package != vek::remoting::sspi_package::Nothing, vek::kNotSupported);
    const Lock lock(m_mutex);
    if (!m_contextHandle)
        VEK_TRACE_INFO(m_tracer) << "rmt\tfallback to the generic thread deimpersonation";
    const vek::result_t result = vek::security::RevertExecutionContextImpesonation();
    const char* failure = m_contextHandle ? ", cannot revert impersonation with the remote security context, "
                                          : ", cannot revert impersonation, ";
    return Holds(m_tracer.get(), vek::Succeeded(result), "Succeeded(result)", failure, std::int32_t(result))
               ? vek::kOk
               : vek::kUnspecifiedError;
}

vek::result_t SspiSecureSession::ReadFrame(SspiMessage& message) {
    const vek::result_t result =
        vek::Guard(m_tracer, [&] { return ReadSspiMessage(m_tracer.get(), m_inBuffer.View(), message); });
    m_expectedSize = result == kSecureInProgress ? message.size : 0;
    return result;
}

vek::result_t SspiSecureSession::Step(const SspiMessage& message, Lock& lock) {
    vek::result_t result = vek::Guard(m_tracer, [&] {
        const vek::bytes_view_t input = message.Find(SecBufferType::kToken).value_or(vek::bytes_view_t());
        vek::bytes_t token;
        const sspi::Status status = IsServer() ? m_contextHandle.Accept(m_credentials, input, token)
                                               : m_contextHandle.Initiate(m_credentials, m_targetName,
                                                                          sspi::Protection::kMessages, input, token);
        return ProcessSspiStatus(status, token);
    });
    m_inBuffer.Drop(message.size);
    m_expectedSize = result == kSecureInProgress ? kSspiHeaderSize : 0;
    if (result == vek::kOk && m_serverSecurity.callback)
        result = vek::Guard(m_tracer, [&] { return Approve(lock); });

    if (vek::Failed(result)) {
        m_stage = Stage::kEnded;
        m_endResult = result;
    } else if (result == vek::kOk) {
        m_stage = Stage::kEstablished;
    }
    return result;
}

vek::result_t SspiSecureSession::ProcessSspiStatus(const sspi::Status& status, vek::bytes_view_t token) {
    if (status.CredentialsRefused()) {
        VEK_TRACE_DEBUG(m_tracer) << kTracePrefix << "credentials are not accepted, please check 'Event Log' -> "
                                  << "'Windows Logs' -> 'Security' for audit events";
    }
    if (!Succeeded(status, ", sspi token process error "))
        return vek::kUnspecifiedError;
    VEK_RETURN_UNLESS(m_tracer, !SettlesForWeakNtlm(token), vek::kUnspecifiedError);

    const std::uint32_t bodySize =
        WriteSspiMessage(m_outBuffer, FramePackageId(m_package), {{SecBufferType::kToken, token}});
    VEK_TRACE_DEBUG(m_tracer) << kTracePrefix << "SSPI "
                              << (status.ContinueNeeded() ? "in process" : "session established")
                              << (bodySize != 0 ? vek::trace::ToText(", send ", bodySize, " bytes") : "");
    return status.ContinueNeeded() ? kSecureInProgress : vek::kOk;
}

vek::result_t SspiSecureSession::Approve(Lock& lock) {
    const vek::security::SecurityContext before = vek::security::GetCurrentThreadEffectiveSecurityContext();
    vek::result_t result = ImpersonateClient();
    if (vek::Failed(result))
        return result;

    m_stage = Stage::kApproving;
    lock.unlock();
    result = vek::Guard(m_tracer, [&] { return m_serverSecurity.callback->ApproveConnection(this); });
    lock.lock();
    VEK_CHECK_RESULT(vek::security::ImpersonateExecutionContext(before));

    if (vek::Failed(result)) {
        VEK_TRACE_NOTICE(m_tracer) << kTracePrefix << "establishing SSPI connection is rejected by callback with code "
                                   << std::int32_t(result);
        return result;
    }
    // The session may have been shut down meanwhile.
    return m_stage == Stage::kApproving ? vek::kOk : vek::kInvalidState;
}

vek::result_t SspiSecureSession::ImpersonateClient() {
    vek::security::Token client;
    if (!Succeeded(m_contextHandle.GetLocalUser(client),
                   vek::trace::ToText(", the client has no local account", kCannotImpersonate)))
        return vek::kUnspecifiedError;
    const vek::result_t result = vek::security::ImpersonateExecutionContext(client);
    return Holds(m_tracer.get(), vek::Succeeded(result), "the process may act as another user", kCannotImpersonate,
                 std::int32_t(result))
               ? vek::kOk
               : vek::kUnspecifiedError;
}

vek::result_t SspiSecureSession::DecryptFrame() {
    SspiMessage message;
    if (const vek::result_t result = ReadFrame(message); result != vek::kOk)
        return result;
    const vek::ScopeExit consume([&] { m_inBuffer.Drop(message.size); });

    // What the frame says of its buffers is not authenticated, so only what the package gives back is delivered.
    const auto token = message.Find(SecBufferType::kToken).value_or(vek::bytes_view_t());
    const auto data = message.Find(SecBufferType::kData);
    vek::bytes_t plain;
    if (!Succeeded(m_contextHandle.Decrypt(token, data.value_or(vek::bytes_view_t()), plain),
                   ", cannot decrypt message "))
        return vek::kUnspecifiedError;

    if (!plain.empty())
        VEK_TRACE_VERBOSE(m_tracer) << kTracePrefix << "decrypted message of " << plain.size() << " bytes";
    else if (data)
        VEK_TRACE_WARNING(m_tracer) << kTracePrefix << "decrypted message has no data - skip";
    m_plaintext.Append(plain);
    return vek::kOk;
}

vek::result_t SspiSecureSession::GetName(NameQuery query, vek::string_view_t failure, vek::wstring_t& name) {
    const Lock lock(m_mutex);
    return vek::Guard(m_tracer, [&] {
        vek::string_t text;
        if (!Succeeded((m_contextHandle.*query)(text), failure))
            return vek::kUnspecifiedError;
        return vek::text::ConvertUtf8ToUtf16(text, name);
    });
}

bool SspiSecureSession::Succeeded(const sspi::Status& status, vek::string_view_t text,
                                  vek::SourceLocation where) const noexcept {
    return Holds(m_tracer.get(), !status.Failed(), "!status.Failed()", text, std::int32_t(status.major), where);
}

SspiServerLogic::SspiServerLogic(vek::IServiceLocator* locator, const vek::remoting::SspiServerSecurity& settings)
    : m_locator(locator), m_tracer(vek::objclient::GetInterface<vek::ITracer>(locator)), m_serverSecurity(settings) {}

vek::result_t SspiServerLogic::CreateSession(ISecureSession** session) {
    return vek::Guard(m_tracer, [&] {
        VEK_CHECK(session);
        *session = vek::MakeObject<SspiSecureSession>(m_locator.get(), m_serverSecurity).detach();
    });
}

}  // namespace wirehub::secure
