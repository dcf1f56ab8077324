/*
 * Feeds short hand-made encodings to DerReader and compares the decoded value, or the name of the
 * failure, with the expected text. Read follows the order that the reader needs, ReadElement to
 * step onto an element and then ReadValue to convert it, and turns either outcome into text so
 * that one table can hold both. The other tests cover local time, stepping into a sequence, and
 * headers whose contents are not there.
 */
#include "revocation/der/der_reader.h"

#include "support/expect.h"
#include "vek/datetime/date_time.h"
#include "vek/error/check.h"

namespace wirehub::test {
namespace {

using namespace std::string_literals;
using revocation::DerReader;
using vek::trace::ToText;

// Bytes are tested for first, so that they print as hex. nullptr_t is ruled out by name before
// asking whether the stream accepts the type, and whatever remains prints as null.
template <class T>
vek::string_t Show(const T& value) {
    if constexpr (std::is_same_v<T, vek::bytes_t>)
        return ToText(vek::trace::HexBytes{value});
    else if constexpr (!std::is_null_pointer_v<T> && requires(vek::trace::Stream & stream) { stream << value; })
        return ToText(value);
    else
        return "null";
}

/// The value of the first element, or the text of the failure.
vek::string_t Read(const std::string& der) {
    DerReader reader(vek::AsBytes(der));
    vek::types::Variant value;
    const vek::result_t result = ResultOf([&] {
        VEK_CHECK_RESULT(reader.ReadElement());
        VEK_CHECK_RESULT(reader.ReadValue(value));
    });
    return vek::Failed(result) ? ToText(vek::GetResultCodeText(result))
                               : std::visit([](const auto& held) { return Show(held); }, value);
}

// Writes the length as one byte, so contents must stay below 128 bytes: from 0x80 on that byte
// announces a long form. A plain literal ends at its first zero byte, so rows that contain zeros
// use the s suffix.
std::string Element(char tag, const std::string& contents) {
    return std::string{tag, static_cast<char>(contents.size())} + contents;
}

// Some rows need working out. In the bit string 04 80 ff the last 4 bits are unused, and the first
// bit of each byte becomes the lowest, so 80 gives 01 and f0 gives 0f. In the identifier, 88 37 is
// 8 * 128 + 55 = 1079, which is 2 * 40 + 999, hence 2.999. Two-digit years from 50 on belong to
// the 1900s and 49 to 2049.
TEST(DerReader, ConvertsEachTypeAndRefusesEveryTruncation) {
    const std::pair<std::string, const char*> cases[] = {
        {Element(1, "\x05"), "1"},
        {Element(2, "\xff\xfe"), "-2"},
        {"\x02\x82\x00\x02\x01\x00"s, "256"},
        {Element(2, "123456789"), "0x313233343536373839"},
        {Element(3, "\x04\x80\xff"), "0x010f"},
        {Element(3, "\x08\x80"), "Invalid size"},
        {"\x24\x80\x04\x01\xaa\x04\x01\xbb\0\0"s, "0xaabb"},
        {"\x24\x80\x24\x80\0\0\0\0"s, "Not supported"},
        {Element(0x24, Element(4, "a")), "Not ready"},
        {Element(5, ""), "null"},
        {Element(6, "\x2a\x86\x48\x86\xf7\x0d"), "1.2.840.113549"},
        {Element(6, "\x88\x37\x81"), "2.999"},
        {Element(12, "\xc0\x8a"), "Invalid argument"},
        {"\x1f\x1e\x05\0A\0B\0"s, "AB"},
        {Element(0x33, "x"), "Not implemented"},
        {Element('\x82', "x"), "Not supported"},
        {Element(23, "500101000000Z"), "1950-01-01T00:00:00.000Z"},
        {Element(23, "4902281200-0030"), "2049-02-28T12:30:00.000Z"},
        {Element(24, "20240229120000.1234567+0130"), "2024-02-29T10:30:00.123Z"},
        {Element(24, "20230229120000Z"), "Invalid argument"},
        {Element(24, "20240229120000."), "Buffer too small"},
    };
    for (const auto& [der, expected] : cases) {
        EXPECT_EQ(Read(der), expected);
        // Every shorter prefix must fail, the empty one included, so a new row has to be one
        // element with nothing after it. The prefix is copied into a buffer of its own, which puts
        // the missing bytes out of reach.
        for (std::size_t length = 0; length < der.size(); ++length) {
            const vek::bytes_t cut = vek::ToBytes(vek::AsBytes(der).first(length));
            EXPECT_TRUE(vek::Failed(DerReader(cut).ReadElement())) << expected << " cut to " << length;
        }
    }
}

// POSIX counts zones westward, so CET-1 is one hour ahead of UTC, and two in summer. Noon is thus
// 11:00 UTC in January and 10:00 in July. TZ belongs to the whole process and is unset again at
// the end.
TEST(DerReader, TimeWithoutAZoneFollowsTheRulesOfItsDate) {
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    EXPECT_EQ(Read(Element(24, "20240115120000")), "2024-01-15T11:00:00.000Z");
    EXPECT_EQ(Read(Element(24, "20240715120000")), "2024-07-15T10:00:00.000Z");
    ::unsetenv("TZ");
}

TEST(DerReader, WalksIntoASequence) {
    const std::string der = Element(0x30, Element(5, "") + Element(2, "\x07"));
    DerReader outer(vek::AsBytes(der)), inner;
    EXPECT_RESULT(outer.EnterElement(inner), vek::kInvalidState);
    ASSERT_OK(outer.ReadElement());
    ASSERT_OK(outer.EnterElement(inner));
    // EnterElement already places the inner reader on the first child, so the next ReadElement
    // moves on to the integer, and the one after it finds the end.
    EXPECT_EQ(inner.Tag(), revocation::DerTag::kNull);
    ASSERT_OK(inner.ReadElement());
    EXPECT_EQ(inner.Tag(), revocation::DerTag::kInteger);
    EXPECT_RESULT(inner.ReadElement(), vek::kNotFound);
}

// ReadHeader must not ask for the contents: the first row announces 0x0c800000 bytes, 200 MiB,
// after a header of 1 + 1 + 4 = 6 bytes. Indefinite lengths, lengths of five bytes and cut lengths
// are refused.
TEST(DerReader, ReadsTheHeaderOfAnElementThatLiesBeyondTheBytesAtHand) {
    const std::pair<std::string, std::optional<revocation::DerHeader>> cases[] = {
        {"\x30\x84\x0c\x80\x00\x00"s, revocation::DerHeader{revocation::DerTag::kSequence, true, true, 6, 0x0c800000}},
        {"\x03\x81\xff", revocation::DerHeader{revocation::DerTag::kBitString, true, false, 3, 0xff}},
        {"\x30\x80", std::nullopt},
        {"\x30\x85\x01\x00\x00\x00\x00"s, std::nullopt},
        {"\x30\x82\x01", std::nullopt},
    };
    for (const auto& [bytes, expected] : cases) {
        revocation::DerHeader header;
        const vek::result_t result = DerReader(vek::AsBytes(bytes)).ReadHeader(header);
        EXPECT_EQ(vek::Succeeded(result), expected.has_value()) << ToText(vek::trace::HexBytes{vek::AsBytes(bytes)});
        if (expected && vek::Succeeded(result)) {
            EXPECT_EQ(std::tie(header.tag, header.universal, header.constructed, header.headerSize, header.contentSize),
                      std::tie(expected->tag, expected->universal, expected->constructed, expected->headerSize,
                               expected->contentSize));
        }
    }
}

}  // namespace
}  // namespace wirehub::test
