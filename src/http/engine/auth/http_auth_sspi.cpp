#include "http/engine/auth/http_auth_sspi.h"

#include "http/engine/auth/sspi_authorizer.h"
#include "vek/error/check.h"
#include "vek/trace/prefixed_tracer.h"

namespace wirehub::http::engine {
namespace {

PlaintextAuth GetHttpAuthPlaintext(vek::IMemoryCryptor* cryptor, vek::wstring_view_t userName,
                                   vek::bytes_view_t password) {
    PlaintextAuth login{.userName = vek::CompactString16(userName)};
    if (password.empty())
        return login;
    if (cryptor) {
        VEK_CHECK_RESULT(cryptor->Decrypt(login.password, password));
    } else {
        login.password.resize((password.size() - 1) / sizeof(char16_t));
        std::memcpy(login.password.data(), password.data(), login.password.size() * sizeof(char16_t));
    }
    return login;
}

class HttpAuthSspiAuthenticator final : public vek::Implements<IHttpAuthenticator> {
public:
    HttpAuthSspiAuthenticator(SspiAuthorizer authorizer, vek::wstring_view_t serviceClass, vek::wstring_view_t host)
        : m_authorizer(std::move(authorizer)), m_firstToken(m_authorizer.FirstStepToken(serviceClass, host)) {}

    vek::string_t GetFirstToken() override { return m_firstToken; }
    vek::string_t GetNextToken(vek::string_view_t challenge) override {
        return m_authorizer.SecondStepToken(challenge);
    }

private:
    SspiAuthorizer m_authorizer;
    const vek::string_t m_firstToken;
};

}  // namespace

vek::objptr_t<vek::IObject> HttpAuthSspi::CreateObject(const vek::CreationRecord& record) {
    return vek::MakeObject<HttpAuthSspi>(record.locator)->AsObject();
}

HttpAuthSspi::HttpAuthSspi(vek::IServiceLocator* locator)
    : m_tracer(vek::MakePrefixedTracer(vek::TryGetInterface<vek::ITracer>(locator), "http_auth")), m_locator(locator) {}

vek::objptr_t<IHttpAuthenticator> HttpAuthSspi::CreateAuthenticator(const vek::wstring_t& userName,
                                                                    const vek::bytes_t& password,
                                                                    std::uint32_t useNegotiate,
                                                                    vek::wstring_view_t serviceClass,
                                                                    vek::wstring_view_t host) {
    const ImpersonationHelper impersonation(m_tracer.get(), m_locator.get());
    const auto cryptor = vek::TryGetInterface<vek::IMemoryCryptor>(m_locator.get());
    SspiAuthorizer authorizer(m_tracer.get(), GetHttpAuthPlaintext(cryptor.get(), userName, password), impersonation,
                              useNegotiate ? sspi::Package::kNegotiate : sspi::Package::kNtlm);
    return vek::MakeObject<HttpAuthSspiAuthenticator>(std::move(authorizer), serviceClass, host);
}

}  // namespace wirehub::http::engine
