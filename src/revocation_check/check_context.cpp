/*
 * Turns a caller's borrowed request into a context that owns its data: the parsed chain, the URLs
 * to ask for each certificate, and the staple. Add runs once per chain entry and extends three
 * vectors in step, so one index serves them all. The policy is applied here, by leaving a URL list
 * or the staple empty.
 */
#include "revocation_check/check_context.h"

#include "crypto/der.h"
#include "crypto/error_queue.h"
#include "crypto/trace.h"
#include "revocation/crl.h"
#include "revocation/ocsp.h"
#include "tls/https_errors.h"
#include "vek/network/mask_url.h"
#include "vek/trace/trace.h"

namespace wirehub::revocation {
namespace {

struct UrlList {
    const Urls& urls;

    friend vek::trace::Stream& operator<<(vek::trace::Stream& stream, UrlList list) {
        // The exchange yields "" the first time and ", " afterwards, so two URLs print as "a, b"
        // and an empty list prints nothing.
        for (const char* separator = ""; const vek::string_t& url : list.urls)
            stream << std::exchange(separator, ", ") << vek::network::MaskUrl(url);
        return stream;
    }
};

}  // namespace

CertRevokeCheckContext::CertRevokeCheckContext(vek::ITracer* tracer, const CheckRequest& request, RootUrls rootUrls)
    : m_url(request.url), m_time(request.time) {
    const crypto::ScopedErrorQueue errors;
    for (const vek::bytes_view_t der : request.chain)
        Add(tracer, der, request.policy, rootUrls);
    // Server() computes Size() - 1, which would wrap around for an empty chain.
    VEK_CHECK(!m_certificates.empty());

    if (!(request.policy & kCheckOcspStapling))
        VEK_TRACE_INFO(tracer) << "OcspStapling is disabled by check policy";
    else if (request.staple.empty())
        VEK_TRACE_INFO(tracer) << "OcspStapling is empty";
    else
        m_staple = vek::ToBytes(request.staple);
}

void CertRevokeCheckContext::Add(vek::ITracer* tracer, vek::bytes_view_t der, CheckPolicy policy, RootUrls rootUrls) {
    // Taken before the vectors grow, so it is the index of the certificate about to be added.
    const std::size_t index = Size();
    const bool ignored = index == 0 && rootUrls == RootUrls::kIgnored;
    // The handle is stored first and tested next; a null one throws out of the constructor, so no
    // finished context holds it. The raw pointer stays valid when the vector grows, because only
    // the handles move.
    X509* certificate = m_certificates.emplace_back(crypto::FromDer<crypto::X509Ptr>(d2i_X509, der)).get();
    VEK_CHECK(certificate, "Cert # ", index, " is not a certificate");
    VEK_TRACE_INFO(tracer) << " Cert # " << index << ' ' << crypto::CertificateNames{certificate} << ": "
                           << crypto::CertificatePem{certificate};

    // Added even when the policy forbids the method: a skipped entry would shift the lists of all
    // later certificates.
    Urls& ocspUrls = m_ocspUrls.emplace_back();
    if (!(policy & kCheckOcsp))
        VEK_TRACE_INFO(tracer) << " OSCP is disabled by check policy";
    else if (ignored)
        VEK_TRACE_INFO(tracer) << "ignoring oscp urls for first certificate";
    else
        ocspUrls = GetOcspResponderUrls(certificate);

    Urls& crlUrls = m_crlUrls.emplace_back();
    if (!(policy & kCheckCrl))
        VEK_TRACE_INFO(tracer) << " CRL is disabled by check policy";
    else if (ignored)
        VEK_TRACE_INFO(tracer) << "ignoring crl urls for first certificate";
    else
        crlUrls = GetCrlDistributionPoints(certificate);

    VEK_TRACE_INFO(tracer) << " Cert # " << index << " oscpUrls " << UrlList{ocspUrls};
    VEK_TRACE_INFO(tracer) << " Cert # " << index << " crlUrls " << UrlList{crlUrls};
}

void CertRevokeCheckContext::TraceSwitch(vek::ITracer* tracer, std::size_t left, std::size_t next) const {
    const crypto::QuotedSubject subject{m_certificates[left].get()};
    // left + 1 counts the certificates left behind so far: leaving certificate 0 traces 1.
    VEK_TRACE_DEBUG(tracer) << " Add checked certificate " << subject << ": pushRes " << left + 1;
    VEK_TRACE_INFO(tracer) << " Switching to cert " << next << ": " << subject
                           << ": m_oscpUrls: " << UrlList{OcspUrls(next)} << "\nm_crlUrls: " << UrlList{CrlUrls(next)};
}

CertificateInfoList CertRevokeCheckContext::MakeCertificateInfos(bool ocspStappling) const {
    return tls::MakeCertificateInfos(m_certificates, ocspStappling);
}

}  // namespace wirehub::revocation
