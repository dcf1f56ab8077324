#pragma once

#include <wirehub/https_errors.h>

#include "crypto/loader.h"
#include "revocation/verdict.h"

namespace wirehub::revocation {

/// What a caller asks. It borrows.
struct CheckRequest {
    vek::string_view_t url;
    DerChain chain;
    vek::bytes_view_t staple;
    CheckPolicy policy;
    vek::datetime::DateTime time;
};

/// A check's own copy of what was asked, with the chain parsed. It never changes. Certificate 0 is the trust anchor,
/// whose status nobody can vouch for: nobody asks about it, whether its URLs are listed or not.
class CertRevokeCheckContext {
public:
    enum class RootUrls { kIgnored, kListed };

    /// Throws for an empty chain, and for an entry that is no certificate.
    CertRevokeCheckContext(vek::ITracer* tracer, const CheckRequest& request, RootUrls rootUrls);

    std::size_t Size() const noexcept { return m_certificates.size(); }
    Subject At(std::size_t index) const noexcept {
        return {m_certificates[index].get(), {m_certificates.data(), index}, m_time};
    }
    Subject Server() const noexcept { return At(Size() - 1); }

    // Each is empty when the policy does not allow its method.
    const Urls& OcspUrls(std::size_t index) const noexcept { return m_ocspUrls[index]; }
    const Urls& CrlUrls(std::size_t index) const noexcept { return m_crlUrls[index]; }
    vek::bytes_view_t Staple() const noexcept { return m_staple; }

    bool HasUrls(std::size_t index) const noexcept { return !OcspUrls(index).empty() || !CrlUrls(index).empty(); }
    const vek::string_t& Url() const noexcept { return m_url; }

    /// The traces of a walk that leaves certificate `left` behind, for `next`.
    void TraceSwitch(vek::ITracer* tracer, std::size_t left, std::size_t next) const;

    CertificateInfoList MakeCertificateInfos(bool ocspStappling) const;

private:
    void Add(vek::ITracer* tracer, vek::bytes_view_t der, CheckPolicy policy, RootUrls rootUrls);

    const crypto::CryptoSslLoader::Reference m_crypto;
    const vek::string_t m_url;
    const vek::datetime::DateTime m_time;
    vek::bytes_t m_staple;
    std::vector<crypto::X509Ptr> m_certificates;
    std::vector<Urls> m_ocspUrls;
    std::vector<Urls> m_crlUrls;
};

}  // namespace wirehub::revocation
