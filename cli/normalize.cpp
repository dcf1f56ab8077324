#include "cli/normalize.h"

#include <iostream>

#include "host/host.h"

namespace wirehub::cli {
namespace {

/// Far above any URL that a browser keeps. Normalising takes several times a line's length in memory, so a longer line
/// is not even kept.
constexpr std::size_t kLongestLine = 1 << 20;

enum class Line { kRead, kTooLong, kEnded };

/// Reads up to the next line feed, which it takes off. Of a line longer than `kLongestLine`, it keeps no more than
/// that.
Line ReadLine(std::istream& input, std::string& line) {
    line.clear();
    std::streambuf& buffer = *input.rdbuf();
    bool tooLong = false;
    for (int c = buffer.sbumpc(); c != std::char_traits<char>::eof(); c = buffer.sbumpc()) {
        if (c == '\n')
            return tooLong ? Line::kTooLong : Line::kRead;
        if (line.size() < kLongestLine)
            line += static_cast<char>(c);
        else
            tooLong = true;
    }
    input.setstate(std::ios::eofbit);
    return tooLong ? Line::kTooLong : line.empty() ? Line::kEnded : Line::kRead;
}

}  // namespace

bool RunNormalize(url_normalizer::UrlForm form) {
    const host::Host host;
    const auto normalizer =
        host.Create<url_normalizer::IUrlNormalizerWithDefaults>(url_normalizer::kUrlNormalizerClassId);
    bool succeeded = true;
    vek::string_t answer;
    std::string url;
    // Once the output cannot be written, the rest of the input is not worth normalising.
    for (std::uint64_t number = 1; std::cout; ++number) {
        const Line line = ReadLine(std::cin, url);
        if (line == Line::kEnded)
            break;
        vek::result_t result = vek::kInvalidSize;
        if (line == Line::kTooLong)
            std::cerr << "wirehub: line " << number << " is longer than " << kLongestLine
                      << " bytes, the most that a URL may be\n";
        else
            result = normalizer->Normalize(url, form, answer);
        if (vek::Failed(result)) {
            answer = vek::trace::ToText(vek::trace::Hex(result, 8));
            succeeded = false;
        }
        std::cout << answer << '\n';
    }
    return succeeded && std::cout;
}

}  // namespace wirehub::cli
