#pragma once

#include <vek/implements.h>
#include <vek/module.h>
#include <vek/tracer.h>
#include <wirehub/http_auth.h>

namespace wirehub::http::engine {

/// The engine's NTLM and Negotiate, offered to the host. Everything runs on the caller's thread.
class HttpAuthSspi final : public vek::Implements<IHttpAuthSspi> {
public:
    static vek::objptr_t<vek::IObject> CreateObject(const vek::CreationRecord& record);

    explicit HttpAuthSspi(vek::IServiceLocator* locator);

    vek::objptr_t<IHttpAuthenticator> CreateAuthenticator(const vek::wstring_t& userName, const vek::bytes_t& password,
                                                          std::uint32_t useNegotiate, vek::wstring_view_t serviceClass,
                                                          vek::wstring_view_t host) override;

private:
    const vek::objptr_t<vek::ITracer> m_tracer;
    const vek::objptr_t<vek::IServiceLocator> m_locator;
};

}  // namespace wirehub::http::engine
