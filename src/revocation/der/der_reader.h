#pragma once

#include "vek/types/variant.h"

namespace wirehub::revocation {

/// The universal tags that the reader converts.
enum class DerTag : std::uint32_t {
    kEndOfContents = 0,
    kBoolean = 1,
    kInteger = 2,
    kBitString = 3,
    kOctetString = 4,
    kNull = 5,
    kObjectIdentifier = 6,
    kEnumerated = 10,
    kUtf8String = 12,
    kSequence = 16,  ///< Only walked.
    kNumericString = 18,
    kPrintableString = 19,
    kT61String = 20,
    kVideotexString = 21,
    kIa5String = 22,
    kUtcTime = 23,
    kGeneralizedTime = 24,
    kGraphicString = 25,
    kVisibleString = 26,
    kGeneralString = 27,
    kBmpString = 30,
};

/// The identifier and length octets of an element.
struct DerHeader {
    DerTag tag{};
    bool universal = false;
    bool constructed = false;
    std::size_t headerSize = 0;  ///< The identifier and length octets.
    std::size_t contentSize = 0;
};

/// Walks over ASN.1 elements in DER, and BER's indefinite lengths, in bytes that must outlive it.
/// Whatever the bytes are, each operation answers with a value or a result code.
class DerReader {
public:
    /// An invalid reader.
    DerReader() noexcept = default;
    explicit DerReader(vek::bytes_view_t bytes) noexcept : m_rest(bytes) {}

    /// Makes the next element current. kNotFound at the end.
    vek::result_t ReadElement() noexcept;

    /// The header of the element at the cursor, whose contents may lie beyond the bytes at hand: enough to walk a file
    /// that is not read whole. Definite lengths only; the reader stays as it was.
    vek::result_t ReadHeader(DerHeader& header) const noexcept;

    /// A reader over the current element's contents, at its first element; an invalid one when there is none.
    vek::result_t EnterElement(DerReader& child) const noexcept;

    /// Converts the current element. Throws TimeSystemError for a time that the calendar does not have.
    vek::result_t ReadValue(vek::types::Variant& value) const;

    bool HasElement() const noexcept { return m_hasElement; }
    DerTag Tag() const noexcept { return m_tag; }

private:
    vek::result_t ReadIdentifier() noexcept;
    vek::result_t ReadOctetString(vek::bytes_t& bytes) const;

    vek::bytes_view_t m_rest;  ///< What follows the current element.
    vek::bytes_view_t m_contents;
    DerTag m_tag{};
    bool m_universal = false;
    bool m_constructed = false;
    bool m_hasElement = false;
};

}  // namespace wirehub::revocation
