/*
 * Converts an OpenSSL GeneralizedTime by wrapping its text in a DER element again and letting
 * DerReader parse it, so that the time's format is judged in one place, the reader.
 */
#include "revocation/asn1_time.h"

#include "revocation/der/der_reader.h"
#include "vek/datetime/date_time.h"

namespace wirehub::revocation {
namespace {

constexpr std::size_t kLongFormOfLength = 0x80;

vek::bytes_t EncodeElement(DerTag tag, vek::bytes_view_t contents) {
    vek::bytes_t element{static_cast<std::uint8_t>(tag)};
    if (contents.size() < kLongFormOfLength) {
        element.push_back(static_cast<std::uint8_t>(contents.size()));
    } else {
        // In the long form the first byte carries the count of the length bytes, which follow with
        // the highest first. A length of 300 takes 9 bits, so (9 + 7) / 8 = 2 bytes, and the
        // header goes on with 0x82 0x01 0x2C.
        std::size_t bytes = (std::bit_width(contents.size()) + 7) / 8;
        element.push_back(static_cast<std::uint8_t>(kLongFormOfLength + bytes));
        while (bytes-- != 0)
            element.push_back(static_cast<std::uint8_t>(contents.size() >> (8 * bytes)));
    }
    element.insert(element.end(), contents.begin(), contents.end());
    return element;
}

}  // namespace

std::optional<vek::datetime::DateTime> GeneralizedTimeToDateTime(const ASN1_GENERALIZEDTIME* time) {
    if (!time)
        return {};
    const vek::bytes_t element = EncodeElement(
        DerTag::kGeneralizedTime, {ASN1_STRING_get0_data(time), static_cast<std::size_t>(ASN1_STRING_length(time))});
    DerReader reader(element);
    vek::types::Variant value;
    try {
        if (vek::Failed(reader.ReadElement()) || vek::Failed(reader.ReadValue(value)))
            return {};
    } catch (const vek::datetime::TimeSystemError&) {
        // The reader may throw on a time as well as return a failure; the caller sees nothing in
        // both cases.
        return {};
    }
    return std::get<vek::datetime::DateTime>(value);
}

}  // namespace wirehub::revocation
