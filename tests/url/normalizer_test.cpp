/*
 * Tests URL normalization at three levels: the normalizer object through its interfaces, the
 * Punycode functions beneath it, and the command line tool. The fixture creates one normalizer per
 * test, and its Normalize helper folds success and failure into one string, so a table can expect
 * either a URL or a hexadecimal result code. The tables list a URL followed by its technical,
 * user-friendly and plain forms. The command tests feed lines to the tool and compare its output,
 * its error text and its exit status.
 */
#include <wirehub/url_normalizer.h>

#include <thread>

#include "support/process.h"
#include "support/test_host.h"
#include "url/punycode.h"
#include "vek/text/utf.h"

namespace wirehub::test {
namespace {

using namespace url_normalizer;
using enum UrlForm;

class Normalizer : public testing::Test {
protected:
    /// The text, or the result code of a failure.
    vek::string_t Normalize(std::string_view url, UrlForm form, std::uint32_t options = option::kDefaults) const {
        // Starting from a non-empty text exposes a call that reports success without writing its
        // output, or that appends to it.
        vek::string_t out = "stale";
        const vek::result_t result = normalizer->Normalize(url, form, options, out);
        return vek::Failed(result) ? vek::trace::ToText(vek::trace::Hex(result), out) : out;
    }

    TestHost host;
    const vek::objptr_t<IUrlNormalizer> normalizer = host.Create<IUrlNormalizer>(kUrlNormalizerClassId);
};

TEST_F(Normalizer, GivesTheThreeFormsFromSeveralThreads) {
    // An empty expectation repeats the one before it.
    static constexpr const char* kCases[][4] = {
        {"HTTP://Example.COM/a//b/./c/../d", "http://example.com/a/b/d", "", ""},
        {"http://u:p@WWW.Host.:/A%41/?B=1&c=#F", "http://www.host/AA/?B=1&c=#F", "", "http://host/aa/?b=1&c"},
        {"localhost:8080/x", "localhost:8080/x", "", "http://localhost:8080/x"},
        {"foo:bar/x", "foo:bar/x", "", "foo://bar/x"},
        {"ftp:u:p@h:21", "ftp:h:21", "", "ftp://h:21"},
        {"http://a@b@c", "http://c", "", ""},
        {"a@b@c", "0x80000040", "", ""},
        {"http://[0::1]:80/", "http://[0::1]:80/", "", "http://[::1]:80"},
        {"http://[::1", "0x80000040", "", ""},
        {"http://[FE80::0:1%253]", "http://[fe80::0:1%253]", "", "http://[fe80::1]"},
        {"http://0x7F.1/", "http://127.0.0.1/", "", "http://127.0.0.1"},
        {"http://1.2.65536", "http://1.2.65536", "", ""},
        {"http://h/../x", "http://h/x", "", ""},
        {"http://h/%2F%E2%82", "http://h/%2f%e2%82", "http://h//%e2%82", "http://h/%2f%e2%82"},
        {"http://h/?a+b<%2B%26", "http://h/?a%20b%3c%2b%26", "http://h/?a b<+%26", "http://h/?a%20b%3c%20%26"},
        {"http://bücher。de/я😀", "http://xn--bcher-kva.de/%D1%8F%F0%9F%98%80", "http://bücher。de/я😀",
         "http://xn--bcher-kva.de/%d1%8f%f0%9f%98%80"},
        {"http://😀.test", "http://xn--e28h.test", "http://😀.test", "http://xn--e28h.test"},
        {"http://ЖЖ.рф/Ж", "http://xn--f1aa.xn--p1ai/%D0%96", "http://жж.рф/Ж", "http://xn--f1aa.xn--p1ai/%d0%96"},
        {"http://XN--e28h.xn--0.test", "http://xn--e28h.xn--0.test", "", ""},
        {"http://xn--ab-r13a.test", "http://xn--ab-r13a.test", "", ""},
        {"http://xn--ab-4j4q.test", "http://xn--ab-4j4q.test", "http://a𓀂b.test", "http://xn--ab-4j4q.test"},
        {"http://xn--e28h.test", "http://xn--e28h.test", "http://😀.test", "http://xn--e28h.test"},
        {"http://good.com%2F%40.%65vil.com", "http://good.com%2f%40.evil.com", "", ""},
        {"http://a%0D%0a%00\nb", "http://a%0d%0a%00%0ab", "", ""},
        {"mailto:A+B@Host%2C", "mailto:A+B@Host,", "mailto:A B@Host,", "mailto:A+B@Host%2C"},
        {"news:Comp.Lang", "news:Comp.Lang", "", ""},
        {"blob:HTTPS://Host/x", "blob:https://host/x", "", "0x80000043"},
        {"http:///h\\a\\%2E%2e\\b*/", "http:///h\\a\\..\\b*/", "", "http://h/b%2a"},
        {"a_b://h", "0x8000004b", "", "a_b://h"},
        {"http://\xc0\x8a", "0x80000046", "", ""},
        {"", "0x80000151", "", ""},
    };
    const auto check = [this] {
        for (const auto& row : kCases) {
            const char* expected = nullptr;
            for (const UrlForm form : {kTechnical, kUserFriendly, kPlain}) {
                // The forms have the values 0, 1 and 2, so the column is the form plus one, after
                // the URL in column 0.
                const char* cell = row[1 + static_cast<int>(form)];
                // The carried value starts again at null for each row, so the first expectation of
                // a row must not be empty.
                expected = *cell ? cell : expected;
                EXPECT_EQ(Normalize(row[0], form), expected) << row[0] << " in form " << static_cast<int>(form);
            }
        }
    };
    // Both threads use the same normalizer at the same time. The jthread joins when the test body
    // ends, before the fixture is destroyed.
    const std::jthread other(check);
    check();
    // 3 is the first value past the known forms.
    EXPECT_EQ(Normalize("h", UrlForm{3}), "0x80000151");
}

// The rows are string views because a plain C string would end at the embedded NUL. Bytes such as
// ED A0 80 spell a surrogate, which valid UTF-8 never contains; two of them that would make a pair
// in UTF-16 are refused in a host as well. In a path the plain form escapes a surrogate instead of
// failing, and an already escaped one in a host is refused by the plain form alone.
TEST_F(Normalizer, RefusesANulInTheHostOrAWrittenSurrogateAndEscapesANulElsewhere) {
    using namespace std::literals;
    // Technical, user-friendly and plain; an empty expectation repeats the one before it.
    static constexpr std::string_view kCases[][4] = {
        {"http://exa\0mple.com/p"sv, "0x80000046", "", ""},
        {"http://h/p\0q?a\0b#f\0g"sv, "http://h/p%00q?a%00b#f%00g", "", "http://h/p%00q?a%00b"},
        {"mailto:a\0b"sv, "mailto:a%00b", "", ""},
        {"http://h:8\0/"sv, "http://h:8%00/", "", "http://h:8%00"},
        {"http://\xed\xa0\x80.com/", "0x80000046", "", ""},
        {"http://\xed\xa0\xbd\xed\xb8\x80.com/", "0x80000046", "", ""},
        {"http://h/\xed\xb0\x80", "0x80000046", "", "http://h/%ed%b0%80"},
        {"http://%ED%A0%80.com/", "http://%ed%a0%80.com/", "", "0x80000046"},
    };
    for (const auto& row : kCases) {
        std::string_view expected;
        for (const UrlForm form : {kTechnical, kUserFriendly, kPlain}) {
            const std::string_view cell = row[1 + static_cast<int>(form)];
            expected = cell.empty() ? expected : cell;
            EXPECT_EQ(Normalize(row[0], form), expected)
                << testing::PrintToString(row[0]) << " in form " << static_cast<int>(form);
        }
    }
    const auto transform = vek::TryQueryInterface<IUrlTransform>(normalizer.get());
    vek::string_t narrow;
    // The transform interface reports kInvalidArgument for the kinds of host that Normalize
    // answers with 0x80000046.
    EXPECT_RESULT(transform->TransformToTechnical8(0, false, true, "http://\xed\xa0\x80/", narrow),
                  vek::kInvalidArgument);
    EXPECT_RESULT(transform->TransformToTechnical16(0, false, true, u"http://a\0b/"sv, narrow), vek::kInvalidArgument);
}

TEST_F(Normalizer, EachOptionKeepsItsPiece) {
    using namespace option;
    // Every row starts from the same URL, and with no options only the host is left, in lower
    // case. Keeping the user drops the password but leaves the colon, "U:@". The path here is a
    // lone slash, so kKeepPath has no effect without kKeepRootPath.
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0, "ж"},         {kKeepScheme, "http://ж"},         {kKeepUser, "U:@ж"}, {kKeepPort, "ж:81"},
        {kKeepPath, "ж"}, {kKeepPath | kKeepRootPath, "ж/"}, {kKeepQuery, "ж?q"}, {kKeepFragment, "ж#f"},
        {kKeepCase, "Ж"}};
    for (const auto& [options, expected] : cases)
        EXPECT_EQ(Normalize("http://U:p@Ж:81/?q#f", kUserFriendly, options), expected) << options;
    EXPECT_EQ(Normalize("/path", kTechnical, 0), "0x80000046");

    vek::string_t out;
    EXPECT_EQ(Normalize("1x://h", kTechnical, 0), "0x80000040");
    // The text refused just above is accepted by the overload that takes a further argument before
    // the form.
    EXPECT_OK(normalizer->Normalize("1x://h", 0, kTechnical, 0, out));

    const auto withDefaults = vek::TryQueryInterface<IUrlNormalizerWithDefaults>(normalizer.get());
    ASSERT_OK(withDefaults->Normalize("http://U:p@H:81/?q#f", kTechnical, out));
    EXPECT_EQ(out, "http://h:81/?q#f");
    ASSERT_OK(withDefaults->Normalize("WWW.H/A/", kPlain, out));
    EXPECT_EQ(out, "http://h/a");
    // The two overloads of this interface report the same bad scheme with different codes, so a
    // caller cannot compare them.
    EXPECT_RESULT(withDefaults->Normalize("1x://h", kTechnical, out), vek::kUnexpected);
    EXPECT_RESULT(withDefaults->Normalize("1x://h", 0, kTechnical, out), vek::kUnspecifiedError);
}

TEST_F(Normalizer, TransformsKeepEverythingUnlessToldToNormalise) {
    const auto transform = vek::TryQueryInterface<IUrlTransform>(normalizer.get());
    vek::string_t narrow;
    vek::wstring_t wide;
    // With false as the third argument the scheme's case, the user and the path's dots all stay;
    // only the host becomes Punycode and "<" becomes %3C.
    EXPECT_OK(transform->TransformToTechnical16(0, false, false, u"Http://u:p@bücher./a//../<", narrow));
    EXPECT_EQ(narrow, "Http://u:p@xn--bcher-kva./a//../%3C");
    // Reads the previous output, now with normalizing on: the user and the host's final dot go,
    // and /a//../ shrinks to a single slash.
    EXPECT_OK(transform->TransformToUserFriendly8(0, false, true, narrow, wide));
    EXPECT_EQ(vek::text::Utf16ToUtf8(wide), "http://bücher/<");
    // Input and output are the same string here, so the transform must cope with overwriting its
    // own source.
    EXPECT_OK(transform->TransformToUserFriendly16(0, false, true, wide, wide));
    EXPECT_EQ(vek::text::Utf16ToUtf8(wide), "http://bücher/<");
    EXPECT_RESULT(transform->TransformToTechnical8(1, false, true, "h", narrow), vek::kNotSupported);
    EXPECT_RESULT(transform->TransformToTechnical16(0, false, true, u"h/\xd800", narrow), vek::kInvalidArgument);
}

TEST(Punycode, GivesTheSamplesOfItsRfcAndRefusesOverflow) {
    const std::pair<std::u32string_view, std::string_view> samples[] = {
        {U"他们为什么不说中文", "ihqwcrb4cv8a8dqg056pqjye"},
        {U"Pročprostěnemluvíčesky", "Proprostnemluvesky-uyb24dma41a"},
        {U"3年B組金八先生", "3B-ww4c5e180e575a65lsy2b"},
        {U"-> $1.00 <-", "-> $1.00 <--"}};
    char bytes[64];
    char32_t codePoints[64];
    for (const auto& [unicode, ascii] : samples) {
        // The spans work both ways: their size is the room available on entry and the length
        // written on return.
        std::span<char> encoded(bytes);
        std::span<char32_t> decoded(codePoints);
        ASSERT_EQ(punycode_encode(unicode, encoded), PunycodeStatus::kSuccess);
        ASSERT_EQ(punycode_decode(ascii, decoded), PunycodeStatus::kSuccess);
        EXPECT_EQ(std::string_view(encoded.data(), encoded.size()), ascii);
        EXPECT_TRUE(std::ranges::equal(decoded, unicode)) << ascii;

        // Each span now has the exact length of its result, so taking one element off leaves room
        // for all but the last.
        encoded = encoded.first(encoded.size() - 1);
        decoded = decoded.first(decoded.size() - 1);
        EXPECT_EQ(punycode_encode(unicode, encoded), PunycodeStatus::kBigOutput);
        EXPECT_EQ(punycode_decode(ascii, decoded), PunycodeStatus::kBigOutput);
    }
    std::span<char> encoded(bytes);
    std::span<char32_t> decoded(codePoints);
    // The encoder multiplies the distance from 0x80 to the next code point by the number already
    // handled plus one, here 2, and the product does not fit 32 bits.
    EXPECT_EQ(punycode_encode(std::u32string{'a', 0xffffffff}, encoded), PunycodeStatus::kOverflow);
    // Each 9 stands for the digit 35, above any threshold, so the number goes on and its weight
    // grows until it overflows. In "a-9" the input ends while another digit is still due, hence
    // kBadInput.
    EXPECT_EQ(punycode_decode("99999999999a", decoded), PunycodeStatus::kOverflow);
    EXPECT_EQ(punycode_decode("a-9", decoded), PunycodeStatus::kBadInput);
}

TEST(NormalizeCommand, AnswersEachLine) {
    // A line that cannot be normalized prints its code in place of a URL and makes the exit status
    // 1; an unknown form gives 2.
    const auto run = RunCli({"normalize", "--form", "plain"}, {.input = "WWW.Server/A/\n?\n"});
    EXPECT_EQ(run.output, "http://server/a\n0x80000040\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(RunCli({"normalize", "--form", "fancy"}).status, 2);
}

TEST(NormalizeCommand, RefusesALineOverAMebibyteAndGoesOn) {
    const std::string longest = "http://h/" + std::string((1 << 20) - 9, 'x');
    // The last line has no line break and must still be answered, after the refused one.
    const auto run = RunCli({"normalize"}, {.input = longest + "\n" + longest + "x\nHTTP://H/a"});
    EXPECT_EQ(run.output, longest + "\n0x8000005c\nhttp://h/a\n");
    EXPECT_EQ(run.errors, "wirehub: line 2 is longer than 1048576 bytes, the most that a URL may be\n");
    EXPECT_EQ(run.status, 1);
}

}  // namespace
}  // namespace wirehub::test
