#pragma once

#include <openssl/dsa.h>
#include <openssl/evp.h>
#include <vek/implements.h>
#include <wirehub/client_certificate.h>

#include "crypto/der.h"
#include "platform/unique_handle.h"
#include "support/expect.h"
#include "support/pki.h"

namespace wirehub::test {

/// A certificate that signs as a host's key store would, or answers with `forged`.
class HostCertificate final : public vek::Implements<IClientCertificate> {
public:
    explicit HostCertificate(Certificate certificate) : m_certificate(std::move(certificate)) {}

    vek::result_t GetCertificateChain(vek::vector_t<vek::bytes_t>& chain) override {
        for (const Certificate& link : m_certificate.Chain())
            chain.push_back(vek::ToBytes(vek::AsBytes(link.Der())));
        return vek::kOk;
    }

    vek::result_t Sign(const KeyKind& kind, vek::bytes_view_t digest, ISignCallback* callback,
                       ISignOperation**) override {
        return callback->OnSignCompleted(forged.value_or(MakeSignature(kind, digest)));
    }

    std::optional<vek::bytes_t> forged;

private:
    vek::bytes_t MakeSignature(KeyKind kind, vek::bytes_view_t digest) const {
        const platform::UniqueHandle<EVP_PKEY_CTX, EVP_PKEY_CTX_free> context(
            EVP_PKEY_CTX_new(m_certificate.Key(), nullptr));
        vek::bytes_t signature(EVP_PKEY_get_size(m_certificate.Key()));
        std::size_t size = signature.size();
        EVP_PKEY_sign_init(context.get());
        EVP_PKEY_CTX_set_signature_md(context.get(),
                                      EVP_get_digestbyname(("SHA" + std::to_string(8 * digest.size())).c_str()));
        EXPECT_EQ(EVP_PKEY_sign(context.get(), signature.data(), &size, digest.data(), digest.size()), 1);
        signature.resize(size);
        if (kind != KeyKind::kDsa)
            return signature;

        constexpr int kHalf = 32;
        const auto pair = crypto::FromDer<platform::UniqueHandle<DSA_SIG, DSA_SIG_free>>(d2i_DSA_SIG, signature);
        const BIGNUM *r, *s;
        DSA_SIG_get0(pair.get(), &r, &s);
        signature.resize(2 * kHalf);
        BN_bn2binpad(s, signature.data(), kHalf);
        BN_bn2binpad(r, signature.data() + kHalf, kHalf);
        return signature;
    }

    const Certificate m_certificate;
};

/// The host's choice of a client certificate, as `answer` makes it.
class CertificatePrompt final : public vek::Implements<IClientCertificateRequest, vek::IRequestController> {
public:
    vek::result_t RequestCertificate(const ClientCertificateRequestParameters& parameters,
                                     IClientCertificateRequestCallback* callback,
                                     vek::IRequestController** controller) override {
        asked = parameters;
        *controller = vek::objptr_t(this).detach();
        return answer(callback);
    }

    vek::result_t Wait() override { return vek::kOk; }
    vek::result_t TimedWait(std::uint32_t) override { return vek::kOk; }

    vek::result_t Cancel() override {
        cancelled = true;
        return vek::kOk;
    }

    std::function<vek::result_t(IClientCertificateRequestCallback*)> answer;
    ClientCertificateRequestParameters asked;
    bool cancelled = false;
};

}  // namespace wirehub::test
