#include "fuzz.h"
#include "revocation/der/der_reader.h"

namespace wirehub::fuzz {
namespace {

constexpr int kDeepestNesting = 8;

void Walk(revocation::DerReader reader, int depth) {
    for (; reader.HasElement(); reader.ReadElement()) {
        vek::types::Variant value;
        Tolerate([&] { reader.ReadValue(value); });
        if (revocation::DerReader child; depth < kDeepestNesting && vek::Succeeded(reader.EnterElement(child)))
            Walk(child, depth + 1);
    }
}

}  // namespace

void Run(vek::bytes_view_t input) {
    // A header that says its element fits in the input is one that the reader reads whole.
    if (revocation::DerHeader header; vek::Succeeded(revocation::DerReader(input).ReadHeader(header)) &&
                                      header.contentSize <= input.size() - header.headerSize)
        Require(vek::Succeeded(revocation::DerReader(input).ReadElement()));

    revocation::DerReader reader(input);
    reader.ReadElement();
    Walk(reader, 0);
}

}  // namespace wirehub::fuzz
