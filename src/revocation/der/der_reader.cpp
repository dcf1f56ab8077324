/*
 * Steps through ASN.1 elements in a byte view and converts the current one to a Variant.
 * ReadElement takes the identifier and length octets off the front of m_rest and leaves the
 * contents in m_contents, from which EnterElement makes a child reader and ReadValue a value
 * chosen by tag. Both need a successful ReadElement first, which m_hasElement records. The helpers
 * that take octets shorten the view they are handed, so the cursor moves as a side effect of
 * parsing; ReadHeader works on a copy and therefore only peeks.
 */
#include "revocation/der/der_reader.h"

#include <algorithm>
#include <optional>

#include "revocation/der/der_time.h"
#include "vek/text/format.h"
#include "vek/text/utf.h"

namespace wirehub::revocation {
namespace {

using vek::bytes_view_t;
using vek::result_t;
using vek::types::Variant;

constexpr std::uint8_t kClassMask = 0xc0;
constexpr std::uint8_t kConstructed = 0x20;
constexpr std::uint8_t kLongTag = 0x1f;
constexpr std::uint8_t kMore = 0x80;  ///< In a base-128 number; also marks a long length.
constexpr std::size_t kMostNumberOctets = 4;

// Hands out the front octet of the old view while the caller's view moves on. The view must not be
// empty, so callers test its size first.
std::uint8_t TakeOctet(bytes_view_t& bytes) noexcept {
    return std::exchange(bytes, bytes.subspan(1)).front();
}

// `complete` stays false when the bytes ran out before an octet without kMore. `octets` tells the
// caller whether `value` can have lost high bits: four octets carry 28 bits, which fit.
struct Base128 {
    std::uint32_t value = 0;
    std::size_t octets = 0;
    bool complete = false;
};

// Seven bits an octet, highest first: 86 48 gives 6 * 128 + 72 = 840. An overlong number is still
// consumed to its end, so the caller has to compare `octets` with kMostNumberOctets before using
// the value.
Base128 TakeBase128(bytes_view_t& bytes) noexcept {
    Base128 number;
    for (; !number.complete && !bytes.empty(); ++number.octets) {
        const std::uint8_t octet = TakeOctet(bytes);
        number.value = number.value << 7 | (octet & ~kMore);
        number.complete = (octet & kMore) == 0;
    }
    return number;
}

/// Leaves `length` empty for the indefinite form.
result_t TakeLength(bytes_view_t& bytes, std::optional<std::size_t>& length) noexcept {
    if (bytes.empty())
        return vek::kBufferTooSmall;
    const std::uint8_t first = TakeOctet(bytes);
    // Below 0x80 the octet is the length itself, and exactly 0x80 announces the indefinite form.
    // Above it, the low bits count the length octets that follow: 82 01 00 means 256.
    if (first <= kMore) {
        length = first < kMore ? std::optional<std::size_t>(first) : std::nullopt;
        return vek::kOk;
    }
    std::size_t octets = first - kMore;
    if (octets > kMostNumberOctets)
        return vek::kNotSupported;
    if (octets > bytes.size())
        return vek::kBufferTooSmall;
    // Assigning 0 also fills the optional, which the loop body dereferences.
    for (length = 0; octets > 0; --octets)
        length = *length << 8 | TakeOctet(bytes);
    return vek::kOk;
}

/// The length of indefinite contents, with the two octets that close them.
std::optional<std::size_t> MeasureIndefinite(bytes_view_t contents) noexcept {
    bytes_view_t rest = contents;
    // Counting the open elements instead of recursing keeps deep nesting off the stack. For 04 01
    // AA 00 00 the first element is skipped, the pair of zeros brings `open` to 0, and the result
    // is 5.
    for (std::size_t open = 1; open > 0;) {
        if (rest.empty())
            return std::nullopt;
        const std::uint8_t identifier = TakeOctet(rest);
        std::optional<std::size_t> length;
        // An empty `length` compares less than any size, so the indefinite form passes this test
        // and is handled below.
        if (vek::Failed(TakeLength(rest, length)) || length > rest.size())
            return std::nullopt;
        // The contents of a nested indefinite element are not skipped but walked by this same
        // loop, up to their own closing octets.
        if (!length)
            ++open;
        else if (identifier == 0 && *length == 0)
            --open;
        else
            rest = rest.subspan(*length);
    }
    return contents.size() - rest.size();
}

// Up to eight octets become a signed 64-bit number; a longer integer, such as many serial numbers,
// is handed over as its raw big-endian octets. Callers must expect either type in the Variant.
result_t ReadInteger(bytes_view_t contents, Variant& value) {
    if (contents.empty())
        return vek::kInvalidSize;
    if (contents.size() > sizeof(std::int64_t)) {
        value = vek::ToBytes(contents);
        return vek::kOk;
    }
    // Starting from all ones extends the sign of a negative number shorter than eight octets: FF
    // 7F becomes -129, where a start from 0 would give 65407.
    std::uint64_t bits = contents.front() >= 0x80 ? ~std::uint64_t{0} : 0;
    for (const std::uint8_t octet : contents)
        bits = bits << 8 | octet;
    value = static_cast<std::int64_t>(bits);
    return vek::kOk;
}

/// The string's first bit becomes the lowest of the first byte.
result_t ReadBitString(bytes_view_t contents, bool constructed, vek::bytes_t& bytes) {
    if (contents.size() < 2)
        return vek::kOk;
    if (constructed)
        return vek::kNotSupported;
    const std::uint8_t unusedBits = TakeOctet(contents);
    if (unusedBits >= 8)
        return vek::kInvalidSize;
    bytes.resize(contents.size());
    // Octets 06 C0 hold two used bits, both set. They land in bits 0 and 1 of the first byte,
    // which becomes 0x03. The unused bits at the end are not copied.
    for (std::size_t bit = 0; bit < 8 * contents.size() - unusedBits; ++bit)
        bytes[bit / 8] |= (contents[bit / 8] >> (7 - bit % 8) & 1) << bit % 8;
    return vek::kOk;
}

// An empty `text` marks the first number, so the caller must pass an empty string. 2A 86 48 gives
// "1.2.840": 42 splits into root 1 and arc 2, and 840 follows.
result_t ReadObjectIdentifier(bytes_view_t contents, vek::string_t& text) {
    constexpr std::uint32_t kArcsPerRoot = 40;
    while (!contents.empty()) {
        Base128 arc = TakeBase128(contents);
        if (arc.octets > kMostNumberOctets)
            return vek::kNotSupported;
        if (!arc.complete)
            break;
        if (text.empty()) {
            // The first number packs two arcs as 40 * root + arc. The cap at 2 is needed because
            // under root 2 the second arc may exceed 39: 88 37 is 1079, which reads as 2.999 and
            // not as 26.39.
            const std::uint32_t root = std::min(arc.value / kArcsPerRoot, 2u);
            vek::text::AppendNumber(text, root);
            arc.value -= root * kArcsPerRoot;
        }
        vek::text::AppendNumber(text += '.', arc.value);
    }
    return vek::kOk;
}

// UTF-8 and BMP strings come out as wide strings, the other types as narrow strings with their
// octets unchanged.
result_t ReadText(DerTag tag, bytes_view_t contents, Variant& value) {
    if (tag == DerTag::kUtf8String)
        return vek::text::ConvertUtf8ToUtf16(vek::AsText(contents), value.emplace<vek::wstring_t>());
    if (tag != DerTag::kBmpString) {
        value.emplace<vek::string_t>(vek::AsText(contents));
        return vek::kOk;
    }
    // Each character is two octets, high one first: 04 1F becomes U+041F.
    for (auto& text = value.emplace<vek::wstring_t>(); contents.size() >= 2; contents = contents.subspan(2))
        text += static_cast<char16_t>(contents[0] << 8 | contents[1]);
    return vek::kOk;
}

}  // namespace

// The flag is cleared first, so that after a failure ReadValue and EnterElement answer
// kInvalidState instead of using the previous element. The octets already taken from m_rest are
// not put back.
result_t DerReader::ReadElement() noexcept {
    m_hasElement = false;
    if (const result_t result = ReadIdentifier(); vek::Failed(result))
        return result;

    std::optional<std::size_t> length;
    if (const result_t result = TakeLength(m_rest, length); vek::Failed(result))
        return result;
    // The measured length includes the two closing octets, so they end up inside m_contents, where
    // ReadOctetString looks for them.
    if (!length)
        length = MeasureIndefinite(m_rest);
    if (!length)
        return vek::kUnexpected;
    if (*length > m_rest.size())
        return vek::kInvalidSize;

    // The exchange moves m_rest past the contents and returns the old view, which is then cut to
    // the contents. The size check above keeps both cuts within bounds.
    m_contents = std::exchange(m_rest, m_rest.subspan(*length)).first(*length);
    m_hasElement = true;
    return vek::kOk;
}

// The length is not compared with the bytes at hand. From 30 82 01 00 alone it reports a header of
// 4 octets and contents of 256.
result_t DerReader::ReadHeader(DerHeader& header) const noexcept {
    DerReader reader = *this;
    if (const result_t result = reader.ReadIdentifier(); vek::Failed(result))
        return result;
    std::optional<std::size_t> length;
    if (const result_t result = TakeLength(reader.m_rest, length); vek::Failed(result))
        return result;
    if (!length)
        return vek::kNotSupported;
    header = {.tag = reader.m_tag,
              .universal = reader.m_universal,
              .constructed = reader.m_constructed,
              .headerSize = m_rest.size() - reader.m_rest.size(),
              .contentSize = *length};
    return vek::kOk;
}

result_t DerReader::ReadIdentifier() noexcept {
    m_tag = {};
    if (m_rest.empty())
        return vek::kNotFound;
    const std::uint8_t identifier = TakeOctet(m_rest);
    m_universal = (identifier & kClassMask) == 0;
    m_constructed = (identifier & kConstructed) != 0;
    const std::uint32_t shortTag = identifier & kLongTag;
    // Five set bits mean that the tag number follows in base 128; otherwise those bits are the
    // number. 0x30, for instance, is universal, constructed and tag 16.
    const Base128 tag = shortTag == kLongTag ? TakeBase128(m_rest) : Base128{shortTag, 1, true};
    if (!tag.complete)
        return vek::kBufferTooSmall;
    // A number too long for the value could pass for a known tag once its high bits are gone, so
    // it is reported as 0.
    m_tag = DerTag{tag.octets <= kMostNumberOctets ? tag.value : 0};
    return vek::kOk;
}

// Empty or malformed contents also answer kOk and leave `child` without an element, so callers
// have to ask HasElement.
result_t DerReader::EnterElement(DerReader& child) const noexcept {
    if (!m_hasElement)
        return vek::kInvalidState;
    child = DerReader(m_contents);
    if (vek::Failed(child.ReadElement()))
        child = {};
    return vek::kOk;
}

result_t DerReader::ReadValue(Variant& value) const {
    if (!m_hasElement)
        return vek::kInvalidState;
    // Tag numbers of the other classes have meanings of their own: a context tag 2 need not be an
    // integer.
    if (!m_universal)
        return vek::kNotSupported;

    using enum DerTag;
    switch (m_tag) {
    case kBoolean:
        // `value` is written even when the size is wrong, here and for null, so the result code
        // has to be checked before the value is used.
        value = m_contents.size() == 1 && m_contents[0] != 0;
        return m_contents.size() == 1 ? vek::kOk : vek::kInvalidSize;
    case kInteger:
    case kEnumerated:
        return ReadInteger(m_contents, value);
    case kBitString:
        return ReadBitString(m_contents, m_constructed, value.emplace<vek::bytes_t>());
    case kOctetString:
        return ReadOctetString(value.emplace<vek::bytes_t>());
    case kNull:
        value.emplace<std::nullptr_t>();
        return m_contents.empty() ? vek::kOk : vek::kInvalidSize;
    case kObjectIdentifier:
        return ReadObjectIdentifier(m_contents, value.emplace<vek::string_t>());
    case kUtcTime:
        return ParseUtcTime(vek::AsText(m_contents), value.emplace<vek::datetime::DateTime>());
    case kGeneralizedTime:
        return ParseGeneralizedTime(vek::AsText(m_contents), value.emplace<vek::datetime::DateTime>());
    case kUtf8String:
    case kNumericString:
    case kPrintableString:
    case kT61String:
    case kVideotexString:
    case kIa5String:
    case kGraphicString:
    case kVisibleString:
    case kGeneralString:
    case kBmpString:
        return m_constructed && !m_contents.empty() ? vek::kNotImplemented : ReadText(m_tag, m_contents, value);
    default:
        return vek::kNotSupported;
    }
}

// A constructed string is joined from primitive pieces, one level deep: pieces 04 01 AA and 04 01
// BB followed by 00 00 give AA BB. On a failure `bytes` may already hold the first pieces.
result_t DerReader::ReadOctetString(vek::bytes_t& bytes) const {
    if (!m_constructed || m_contents.empty()) {
        bytes.assign(m_contents.begin(), m_contents.end());
        return vek::kOk;
    }
    for (DerReader piece(m_contents); vek::Succeeded(piece.ReadElement());) {
        if (piece.m_tag == DerTag::kEndOfContents && piece.m_contents.empty())
            return vek::kOk;
        if (piece.m_tag != DerTag::kOctetString || !piece.m_universal || piece.m_constructed)
            return vek::kNotSupported;
        bytes.insert(bytes.end(), piece.m_contents.begin(), piece.m_contents.end());
    }
    return vek::kNotReady;
}

}  // namespace wirehub::revocation
