#include "fuzz.h"
#include "revocation/cache_headers.h"
#include "revocation/crl.h"
#include "revocation/crl_file_signature.h"
#include "revocation/ocsp.h"
#include "support/pki.h"
#include "vek/datetime/date_time.h"
#include "vek/io/memory_io.h"

namespace wirehub::fuzz {
namespace {

using namespace revocation;

/// A revoked certificate, and its authority's two ways of saying so.
struct Evidence {
    test::Certificate root = test::Certificate::Root();
    test::Certificate leaf = root.Issue();
    crypto::X509Ptr issuers[1] = {crypto::X509Ptr(X509_dup(root.Native()))};
    Subject subject{leaf.Native(), issuers, vek::datetime::GetSystemTimeAsFileTime()};
    crypto::OcspCertIdPtr id = CreateCertId(subject);
    crypto::X509StackPtr signers = ListSigners(subject);
    std::string response = leaf.MakeOcspResponse({.status = test::OcspStatus::kRevoked});
    std::string list = root.MakeCrl({.revoked = {leaf}});
};

/// Keys are made at run time, so no corpus can hold a signed message: the input is a list of edits to a real one.
std::string Edit(std::string message, vek::bytes_view_t edits) {
    while (!edits.empty()) {
        const std::size_t high = TakeByte(edits);
        const std::size_t position = (high << 8 | TakeByte(edits)) % (message.size() + 1);
        const std::size_t removed = TakeByte(edits);
        const std::size_t wanted = TakeByte(edits);
        const vek::bytes_view_t inserted = edits.first(std::min(wanted, edits.size()));
        message.replace(position, removed, vek::AsText(inserted));
        edits = edits.subspan(inserted.size());
    }
    return message;
}

}  // namespace

// No edit may turn the verdict into Good.
void Run(vek::bytes_view_t input) {
    static const Evidence evidence;
    Tolerate([&] {
        const std::string response = Edit(evidence.response, input);
        Require(ConvertOcspStatus(Tracer(), vek::AsBytes(response), evidence.id.get(), evidence.subject,
                                  evidence.signers.get())
                    .status != CertRevokeStatus::kGood);
    });
    Tolerate([&] {
        if (const auto crl =
                ReadCrl(Tracer(), vek::MakeObject<vek::MemoryIo>(Edit(evidence.list, input)).get(), "unreadable"))
            Require(CheckCertificateInCrl(Tracer(), crl.get(), evidence.subject, "http://127.0.0.1/list.crl") !=
                    CertRevokeStatus::kGood);
    });
    // As a download is judged: its signature over the bytes first, then the list.
    Tolerate([&] {
        const auto file = vek::MakeObject<vek::MemoryIo>(Edit(evidence.list, input));
        VerifyCrlFileSignature(Tracer(), file.get(), evidence.root.Native());
        if (const auto crl = ReadCrl(Tracer(), file.get(), "unreadable"))
            Require(CheckCertificateInCrl(Tracer(), crl.get(), evidence.subject, "http://127.0.0.1/list.crl") !=
                    CertRevokeStatus::kGood);
    });
    ParseCacheHeaders(Tracer(), evidence.subject.time, {{"Cache-Control", vek::string_t(vek::AsText(input))}});
}

}  // namespace wirehub::fuzz
