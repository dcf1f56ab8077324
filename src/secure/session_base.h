#pragma once

#include <vek/implements.h>
#include <wirehub/secure_session.h>

#include "vek/error/check.h"
#include "vek/object/services.h"

namespace wirehub::secure {

inline constexpr vek::string_view_t kTracePrefix = "Secure session: ";

/// Returns `condition`. When that is false, traces a failed check of `expression`, followed by a text and a number.
inline bool Holds(vek::ITracer* tracer, bool condition, vek::string_view_t expression, vek::string_view_t text,
                  std::int64_t number, vek::SourceLocation where = vek::SourceLocation::current()) noexcept {
    if (auto record = vek::trace::RecordHolder::Open(condition ? nullptr : tracer, vek::TraceLevel::kError)) {
        vek::trace::Stream stream(record);
        (vek::WriteCheckFailure(stream, expression, "true", where) << "result = false" << text << number).Commit();
    }
    return condition;
}

/// What every kind of session keeps of the host and of its client.
template <class... Interfaces>
class SessionBase : public vek::Implements<ISecureSession, Interfaces...> {
public:
    vek::result_t SetClientInfo(vek::RecordRef clientInfo) final {
        const auto* tcpClientInfo = clientInfo.As<vek::remoting::TcpClientInfo>();
        VEK_RETURN_UNLESS(m_tracer, tcpClientInfo != nullptr, vek::kInvalidArgument);
        m_clientInfo = *tcpClientInfo;
        return vek::kOk;
    }

protected:
    explicit SessionBase(vek::IServiceLocator* locator)
        : m_locator(locator), m_tracer(vek::objclient::GetInterface<vek::ITracer>(locator)) {}

    vek::RecordRef ClientInfo() const noexcept { return vek::RecordRef::To(m_clientInfo); }

    const vek::objptr_t<vek::IServiceLocator> m_locator;
    const vek::objptr_t<vek::ITracer> m_tracer;

private:
    vek::remoting::TcpClientInfo m_clientInfo;
};

}  // namespace wirehub::secure
