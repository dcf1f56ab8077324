#pragma once

#include <vek/memory_cryptor.h>

#include "engine_fixture.h"
#include "support/kdc.h"

namespace wirehub::test {

/// The engine in a Kerberos realm and NTLM domain.
class LoginTest : protected Kdc, public EngineTest {
protected:
    ~LoginTest() override {
        // The password, and how the tokens of Basic, NTLM and Negotiate begin.
        for (const char* secret : {kPassword, "YWxpY2U6", "TlRMTVNT", "Negotiate Y", "Negotiate o"})
            EXPECT_FALSE(m_host.Traces().Contains(secret)) << secret;
    }

    HttpRequestParameters Post(std::string_view url) const { return Upload(HttpMethod::kPost, url, m_body); }

    HttpRequestParameters LoggedIn(HttpRequestParameters request, HttpAuthorizationKind kind,
                                   std::string_view user = kUser, std::string_view password = kPassword) const {
        request.httpAuthorization = {kind, Encrypt(vek::AsBytes(user)), Encrypt(vek::AsBytes(password))};
        request.connectTimeout = kPatienceMs;
        return request;
    }

    vek::bytes_t Encrypt(vek::bytes_view_t plain) const {
        vek::bytes_t encrypted;
        EXPECT_OK(vek::TryGetInterface<vek::IMemoryCryptor>(m_host.Locator())->Encrypt(encrypted, plain));
        return encrypted;
    }

    const std::string m_body = Noise(20'000);
};

}  // namespace wirehub::test
