/*
 * Encodes and decodes one label in Punycode. ASCII code points are stored first and unchanged;
 * each other one becomes a number that tells how far its value and position lie from the previous
 * insertion. WriteNumber and AddNumber mirror each other, and both directions must feed Adapt the
 * same values, because the bias is worked out again and not stored. After a failure the caller's
 * buffer may hold partial text.
 */
#include "url/punycode.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "vek/text/ascii.h"

namespace wirehub::url_normalizer {
namespace {

using enum PunycodeStatus;

constexpr std::uint32_t kBase = 36;
constexpr std::uint32_t kTMin = 1;
constexpr std::uint32_t kTMax = 26;
constexpr std::uint32_t kSkew = 38;
constexpr std::uint32_t kDamp = 700;
constexpr std::uint32_t kInitialBias = 72;
constexpr std::uint32_t kInitialN = 128;
constexpr char kDelimiter = '-';
constexpr std::string_view kDigits = "abcdefghijklmnopqrstuvwxyz0123456789";

// The arithmetic is 64 bits wide, so that passing this limit can be seen after the fact.
constexpr std::uint64_t kMaxInteger = std::numeric_limits<std::uint32_t>::max();

std::uint32_t Adapt(std::uint64_t delta, std::size_t codePoints, bool first) noexcept {
    // The first number is damped far more than later ones. For 745 with 6 code points, 745 / 700
    // is 1, 1 / 6 adds 0, and 36 * 1 / 39 gives a bias of 0. Callers count the new code point in,
    // so the divisor is not zero.
    delta /= first ? kDamp : 2;
    delta += delta / codePoints;
    std::uint32_t k = 0;
    for (; delta > (kBase - kTMin) * kTMax / 2; k += kBase)
        delta /= kBase - kTMin;
    return static_cast<std::uint32_t>(k + kBase * delta / (delta + kSkew));
}

std::uint32_t Threshold(std::uint32_t k, std::uint32_t bias) noexcept {
    // With a bias of 72 the thresholds for k = 36, 72 and 108 are 1, 1 and 26.
    return k <= bias ? kTMin : std::min(k - bias, kTMax);
}

bool WriteNumber(std::uint64_t number, std::uint32_t bias, std::span<char> output, std::size_t& length) noexcept {
    for (std::uint32_t k = kBase; length < output.size(); k += kBase) {
        const std::uint32_t t = Threshold(k, bias);
        // A digit below the threshold ends the number. With a bias of 72, 745 gives the digits 10,
        // 21 and 0, written "kva"; this is how "bücher" becomes "bcher-kva".
        if (number < t) {
            output[length++] = kDigits[number];
            return true;
        }
        output[length++] = kDigits[t + (number - t) % (kBase - t)];
        number = (number - t) / (kBase - t);
    }
    return false;
}

PunycodeStatus AddNumber(std::string_view& input, std::uint32_t bias, std::uint64_t& sum) noexcept {
    std::uint64_t weight = 1;
    for (std::uint32_t k = kBase;; k += kBase) {
        const std::size_t digit = input.empty() ? kDigits.npos : kDigits.find(vek::text::ToLowerAscii(input.front()));
        if (digit == kDigits.npos)
            return kBadInput;
        input.remove_prefix(1);
        sum += digit * weight;
        if (sum > kMaxInteger)
            return kOverflow;
        const std::uint32_t t = Threshold(k, bias);
        if (digit < t)
            return kSuccess;
        weight *= kBase - t;
        if (weight > kMaxInteger)
            return kOverflow;
    }
}

}  // namespace

PunycodeStatus punycode_encode(std::u32string_view input, std::span<char>& output) noexcept {
    std::size_t length = 0;
    for (const char32_t c : input) {
        if (c >= kInitialN)
            continue;
        // One place is held back for the delimiter, which is written after the loop without a
        // check of its own.
        if (output.size() - length < 2)
            return kBigOutput;
        output[length++] = static_cast<char>(c);
    }
    const std::size_t basic = length;
    if (basic != 0)
        output[length++] = kDelimiter;

    std::uint64_t n = kInitialN;
    std::uint64_t delta = 0;
    std::uint32_t bias = kInitialBias;
    for (std::size_t handled = basic; handled < input.size(); ++delta, ++n) {
        std::uint64_t next = kMaxInteger;
        for (const char32_t c : input)
            next = c >= n ? std::min<std::uint64_t>(next, c) : next;
        // A step of `n` passes each place where the text so far can take an insertion. In "bücher"
        // five letters are done, so (252 - 128) * 6 is 744, and the "b" before the "ü" makes it
        // 745.
        delta += (next - n) * (handled + 1);
        n = next;

        for (const char32_t c : input) {
            delta += c < n ? 1 : 0;
            if (delta > kMaxInteger)
                return kOverflow;
            if (c != n)
                continue;
            if (!WriteNumber(delta, bias, output, length))
                return kBigOutput;
            bias = Adapt(delta, handled + 1, handled == basic);
            delta = 0;
            ++handled;
        }
    }
    output = output.first(length);
    return kSuccess;
}

PunycodeStatus punycode_decode(std::string_view input, std::span<char32_t>& output) noexcept {
    // The last hyphen divides the two parts, as the ASCII part may hold hyphens of its own.
    const std::size_t delimiter = input.rfind(kDelimiter);
    std::size_t length = delimiter == input.npos ? 0 : delimiter;
    if (length > output.size())
        return kBigOutput;
    for (std::size_t index = 0; index < length; ++index) {
        output[index] = static_cast<unsigned char>(input[index]);
        if (output[index] >= kInitialN)
            return kBadInput;
    }
    input.remove_prefix(length == 0 ? 0 : length + 1);

    std::uint64_t n = kInitialN;
    std::uint32_t bias = kInitialBias;
    for (std::uint64_t i = 0; !input.empty(); ++i, ++length) {
        const std::uint64_t previous = i;
        if (const PunycodeStatus status = AddNumber(input, bias, i); status != kSuccess)
            return status;
        // `i` is at least 1 after an insertion, so a `previous` of 0 marks the first number.
        bias = Adapt(i - previous, length + 1, previous == 0);
        // The number holds both value and place: 745 / 6 moves `n` on by 124 to 252, and the
        // remainder 1 puts the "ü" between "b" and "c".
        n += i / (length + 1);
        if (n > kMaxInteger)
            return kOverflow;
        if (length == output.size())
            return kBigOutput;
        i %= length + 1;
        std::shift_right(output.begin() + static_cast<std::ptrdiff_t>(i),
                         output.begin() + static_cast<std::ptrdiff_t>(length + 1), 1);
        output[i] = static_cast<char32_t>(n);
    }
    output = output.first(length);
    return kSuccess;
}

}  // namespace wirehub::url_normalizer
