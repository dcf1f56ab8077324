#pragma once

#include <vek/memory_cryptor.h>

#include <atomic>

#include "engine_fixture.h"
#include "support/kdc.h"

namespace wirehub::test {

/// The host's memory cryptor, counting what it is asked to decrypt.
struct CountingCryptor final : vek::Implements<vek::IMemoryCryptor> {
    explicit CountingCryptor(vek::objptr_t<vek::IMemoryCryptor> host) : host(std::move(host)) {}

    vek::result_t Encrypt(vek::bytes_t& encrypted, vek::bytes_view_t plain) override {
        return host->Encrypt(encrypted, plain);
    }
    vek::result_t DecryptBytes(vek::SecretBytes& plain, vek::bytes_view_t encrypted) override {
        return ++decrypted, host->DecryptBytes(plain, encrypted);
    }
    vek::result_t DecryptNarrow(vek::CompactString& plain, vek::bytes_view_t encrypted) override {
        return ++decrypted, host->DecryptNarrow(plain, encrypted);
    }
    vek::result_t Decrypt(vek::CompactString16& plain, vek::bytes_view_t encrypted) override {
        return ++decrypted, host->Decrypt(plain, encrypted);
    }
    bool Compare(vek::bytes_view_t left, vek::bytes_view_t right) override { return host->Compare(left, right); }
    vek::result_t DecryptMemory(vek::bytes_view_t encrypted, vek::SecretBytes& plain) override {
        return ++decrypted, host->DecryptMemory(encrypted, plain);
    }

    const vek::objptr_t<vek::IMemoryCryptor> host;
    std::atomic<int> decrypted = 0;
};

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

    /// In place of the host's cryptor, for the clients made from now on.
    CountingCryptor& CountDecryption() {
        const auto counting =
            vek::MakeObject<CountingCryptor>(vek::TryGetInterface<vek::IMemoryCryptor>(m_host.Locator()));
        m_host.Locator()->Register<vek::IMemoryCryptor>(counting);
        return *counting;
    }

    const std::string m_body = Noise(20'000);
};

}  // namespace wirehub::test
