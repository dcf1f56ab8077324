#include "allocation_count.h"
#include "support/expect.h"
#include "vek/datetime/date_time.h"
#include "vek/text/base64.h"
#include "vek/text/parse_number.h"
#include "vek/text/utf.h"
#include "vek/trace/to_text.h"

namespace wirehub::test {
namespace {

using namespace vek::text;
using vek::trace::ToText;

TEST(Utf, MalformedTextIsRefusedOrReplaced) {
    const std::pair<const char*, vek::wstring_view_t> cases[] = {{"\xc0\x8d\xc0\x8a", u"\ufffd\ufffd"},
                                                                 {"\xc3\x28", u"\ufffd("},
                                                                 {"\xe2\x82", u"\ufffd"},
                                                                 {"\x80", u"\ufffd"},
                                                                 {"\xf4\x90\x80\x80", u"\ufffd"}};
    for (const auto& [text, replaced] : cases) {
        vek::wstring_t wide;
        EXPECT_RESULT(ConvertUtf8ToUtf16(text, wide), vek::kInvalidArgument);
        EXPECT_TRUE(Utf8ToUtf16(text) == replaced) << text;
    }
    EXPECT_TRUE(ToWide("aü€😀") == u"aü€😀");
    EXPECT_EQ(Utf16ToUtf8(u"aü€😀\xd800z"), "aü€😀\ufffdz");
}

TEST(Numbers, ParseAndFormat) {
    EXPECT_EQ(ParseUInt32("4294967295").value, 4294967295u);
    EXPECT_RESULT(ParseUInt32("4294967296").result, vek::kNumericalTypeOverflow);
    EXPECT_RESULT(ParseUInt16("+1").result, vek::kSyntaxError);

    EXPECT_EQ(ToText(Formatted{255, {8, 16, -1, Alignment::kInternal, '0', true}}, '|', Formatted{-5, {.width = 4}},
                     '|', Formatted{"abc", {.width = 4, .precision = 2, .alignment = Alignment::kLeft}}, '|'),
              "0x0000ff|  -5|ab  |");
    EXPECT_EQ(ToText(std::uint8_t{65}, true, ' ', 1.5, ' ', vek::trace::Base::kHex, -5), "651 1.500000 fffffffb");
}

TEST(Base64, RoundTripsAndRefusesWhatIsBroken) {
    for (const auto& [plain, encoded] : {std::pair{"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc\xff", "YWJj/w=="}}) {
        EXPECT_EQ(EncodeBase64(vek::AsBytes(plain)), encoded);
        EXPECT_EQ(vek::AsText(DecodeBase64(encoded)), plain);
    }
    EXPECT_EQ(vek::AsText(DecodeBase64("Y=W\r\nI", {true, true})), "ab");
    for (const char* text : {"Y", "YWI", "YQ==YQ=="})
        EXPECT_THROW(DecodeBase64(text), std::out_of_range) << text;
    for (const char* text : {"YW*j", "Y===", "YQ=a"})
        EXPECT_THROW(DecodeBase64(text), bad_base64_character_exception) << text;
}

TEST(DateTime, ConvertsAndNeverThrowsInATrace) {
    using namespace vek::datetime;
    const DateTime time = FileTimeFromUnixTime(1709276889) + std::chrono::milliseconds(10);
    EXPECT_EQ(ToText(time), "2024-03-01T07:08:09.010Z");
    EXPECT_EQ(ToBrokenDownTime(time).dayOfYear, 60);
    EXPECT_EQ(ToText(kInvalidDateTime, ' ', DateTime{1ull << 63}), "InvalidDateTime InvalidDateTime");
    EXPECT_RESULT(ResultOf([] { return FileTimeFromUnixTime(922337203686); }), vek::kInvalidArgument);
}

/// Makes a container of a secret, grows it until its block moves, twice, then shortens it in place and lets it go.
template <class Container, class Unit>
void Churn(std::basic_string_view<Unit> secret) {
    Container container(secret.begin(), secret.end());
    for (int move = 0; move < 2; ++move)
        container.insert(container.end(), container.capacity() + 1, Unit{'x'});
    container.resize(1);
}

TEST(CompactString, WipesEveryBlockItLetsGo) {
    static constexpr std::string_view kSecret = "correct horse battery staple";
    static constexpr std::u16string_view kWideSecret = u"correct horse battery staple";
    const std::string_view wideBytes(reinterpret_cast<const char*>(kWideSecret.data()), 2 * kWideSecret.size());
    const std::string_view bytes[] = {kSecret, wideBytes};
    const struct {
        const char* container;
        void (*churn)();
        std::size_t secretIndex;
        bool leavesCopies;
    } cases[] = {
        {"std::string", [] { Churn<std::string>(kSecret); }, 0, true},
        {"std::u16string", [] { Churn<std::u16string>(kWideSecret); }, 1, true},
        {"CompactString", [] { Churn<vek::CompactString>(kSecret); }, 0, false},
        {"CompactString16", [] { Churn<vek::CompactString16>(kWideSecret); }, 1, false},
        {"SecretBytes", [] { Churn<vek::SecretBytes>(kSecret); }, 0, false},
    };
    for (const auto& [container, churn, secretIndex, leavesCopies] : cases) {
        const FreedBlockWatch watch(bytes[secretIndex]);
        churn();
        EXPECT_EQ(watch.Sightings() != 0, leavesCopies) << container;
    }
}

TEST(CompactString, LeavesNoCharacterInItsInlineBuffer) {
    alignas(vek::CompactString) char storage[sizeof(vek::CompactString)] = {};
    auto* secret = new (storage) vek::CompactString("12345678secret");
    secret->append(100, 'x');
    secret->WipeAndFree();
    EXPECT_EQ(vek::string_view_t(storage, sizeof(storage)).find("secret"), std::string::npos);
    std::destroy_at(secret);
}

}  // namespace
}  // namespace wirehub::test
