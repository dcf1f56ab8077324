/*
 * Splits a URL into components from left to right and reports them to a sink as they become known.
 * The Parse functions form a chain: each settles what the text read so far can be, emits it and
 * passes the rest on, until the end is reached or the URL is refused. They share one cursor and
 * see the text through Peek. A word may be a scheme, a user name or a host, so it is held back
 * until what follows decides. A refused URL may already have reported some components.
 */
#include "url/url_parser.h"

#include <algorithm>
#include <optional>

#include "url/escapes.h"

namespace wirehub::url_normalizer {
namespace {

using enum Component;

// What Peek reports besides characters.
constexpr char32_t kEnd = 0x110000;
// Like kEnd it lies above the largest code point, so no character can equal it, and the `c < kEnd`
// test in IsHostCharacter shuts out both.
constexpr char32_t kFinalAt = 0x110001;  ///< The one "@" that ends the user information.

constexpr bool IsHostCharacter(char32_t c) noexcept {
    return c < kEnd && (c >= 0x80 || vek::text::IsAlpha(c) || vek::text::IsDigit(c) || IsOneOf(c, "-._~!$&'()*+,;=%"));
}

constexpr bool EndsPath(char32_t c) noexcept {
    return c == kEnd || c == '?' || c == '#';
}

constexpr bool EndsAuthority(char32_t c) noexcept {
    return c == '/' || EndsPath(c);
}

constexpr bool IsWordCharacter(char32_t c) noexcept {
    return c != ':' && c != kFinalAt && !EndsAuthority(c);
}

template <class Char>
bool IsName(std::basic_string_view<Char> word, std::string_view lowerCase) noexcept {
    return std::ranges::equal(word, lowerCase, {}, vek::text::ToLowerAscii<Char>);
}

template <class Char>
bool IsSpecialScheme(std::basic_string_view<Char> word) noexcept {
    return IsName(word, "http") || IsName(word, "https") || IsName(word, "ftp") || IsName(word, "ftps");
}

/// Each Parse function takes the URL from where the cursor stands to its end, and says whether that is valid.
template <class Char>
class Parser {
public:
    Parser(std::basic_string_view<Char> url, Dialect dialect, ComponentSink<Char>& sink)
        : m_url(url), m_dialect(dialect), m_sink(sink) {}

    bool Parse() {
        for (std::size_t start = 0;;) {
            if (Peek() == '#')
                return ParseFragment(start);
            if (Peek() == '/')
                return ParsePath(start);
            if (Peek() == '[')
                return ParseIpLiteral(start);
            if (!IsHostCharacter(Peek()))
                return false;

            const View first = Scan(start, IsHostCharacter);
            if (!Take(':'))
                return ParseAfterWord(first);
            if (EndsAuthority(Peek()) || !IsName(first, "blob"))
                return ParseAfterFirstColon(first);

            // Another URL follows, whose first character is taken on trust.
            Emit(kScheme, first, kSchemeSeparator, kColon);
            start = m_cursor++;
        }
    }

private:
    using View = std::basic_string_view<Char>;

    // The closing 0 is needed, as a view is made from the bare array by counting up to it. Being
    // static, the arrays outlive the parser, so a sink may keep the views.
    static constexpr Char kColon[] = {':', 0};
    static constexpr Char kColonSlashes[] = {':', '/', '/', 0};
    static constexpr Char kAt[] = {'@', 0};

    /// `word` is a user name or a host, by what follows it.
    bool ParseAfterWord(View word) {
        if (Take(kFinalAt)) {
            Emit(kUser, word, kUserInfoSeparator, kAt);
            return ParseAfterUserInfo();
        }
        Emit(kHost, word);
        return ParseTail();
    }

    bool ParseAfterFirstColon(View first) {
        if (EndsPath(Peek()))
            return ParseAfterWord(first);
        if (Take('/'))
            return ParseAfterColonSlash(first);

        // Here everything up to "?" or "#" is path, so the "@" of a mail address is not taken for
        // the end of user information.
        const bool news = std::ranges::equal(first, std::string_view("news"));
        if (news || std::ranges::equal(first, std::string_view("mailto"))) {
            m_sink.OnPathScheme(news ? PathScheme::kNews : PathScheme::kMailto);
            Emit(kScheme, first, kSchemeSeparator, kColon);
            return ParsePath(m_cursor);
        }
        return IsHostCharacter(Peek()) && ParseAfterTwoWords(first, Scan(m_cursor, IsHostCharacter));
    }

    bool ParseAfterColonSlash(View first) {
        if (Peek() == kEnd)
            return false;
        if (!Take('/')) {
            Emit(kHost, first);
            // A single slash makes the word a host: "a:/b" is the host "a" and the path "/b".
            // Stepping back by one gives the path the slash that Take has passed.
            return EndsPath(Peek()) ? ParseTail() : ParsePath(m_cursor - 1);
        }
        if (!m_dialect.lenientScheme && !vek::text::IsAlpha(first.front()))
            return false;
        Emit(kScheme, first, kSchemeSeparator, kColonSlashes);
        return ParseAuthority();
    }

    /// "first:second" is a user and a password, a host and a port, or a scheme and a host.
    bool ParseAfterTwoWords(View first, View second) {
        if (Take(kFinalAt))
            return ParseAfterLogin(first, second);
        if (Take(':'))
            return ParseAfterThreeWords(first, second, Scan(m_cursor, IsWordCharacter));
        if (!EndsAuthority(Peek()))
            return false;

        // Digits decide: "host:80" is a host and a port, but "http:80" is the scheme "http" and
        // the host "80". If the URL ends here, a first word that does not start with a letter is
        // no scheme either, so "1a:b" is read as host and port.
        const bool numericPort = !IsSpecialScheme(first) && std::ranges::all_of(second, vek::text::IsDigit);
        if (numericPort || (Peek() == kEnd && !vek::text::IsAlpha(first.front())))
            return ParseAfterPort(first, second);
        Emit(kScheme, first, kSchemeSeparator, kColon);
        return ParseAfterWord(second);
    }

    bool ParseAfterThreeWords(View scheme, View second, View third) {
        if (Peek() == ':' || (third.empty() && (Peek() == '?' || Peek() == kEnd)))
            return false;
        Emit(kScheme, scheme, kSchemeSeparator, kColon);
        return Take(kFinalAt) ? ParseAfterLogin(second, third) : ParseAfterPort(second, third);
    }

    /// After "://".
    bool ParseAuthority() {
        while (Take('@') || (m_dialect.looseSlashes && Take('/'))) {
        }
        if (Peek() == kEnd || Peek() == '/')
            return ParseTail();
        if (Take(kFinalAt))
            return ParseAfterUserInfo();
        if (Peek() == '[')
            return ParseIpLiteral(m_cursor);
        if (!IsWordCharacter(Peek()))
            return false;
        const View word = Scan(m_cursor, IsWordCharacter);
        return Take(':') ? ParseAfterAuthorityColon(word) : ParseAfterWord(word);
    }

    /// `word` is a user name before a password, or a host before a port.
    bool ParseAfterAuthorityColon(View word) {
        while (Take('@')) {
        }
        if (Peek() == kEnd)
            return ParseAfterWord(word);
        const View second = Scan(m_cursor, IsWordCharacter);
        return Take(kFinalAt) ? ParseAfterLogin(word, second) : ParseAfterPort(word, second);
    }

    bool ParseIpLiteral(std::size_t start) {
        ++m_cursor;
        if (Take(']'))
            return false;
        if (Peek() != kEnd)
            ++m_cursor;
        Scan(m_cursor, [](char32_t c) { return c != ']' && c != '@' && c != kFinalAt && !EndsAuthority(c); });
        if (!Take(']'))
            return false;
        const View literal = m_url.substr(start, m_cursor - start);
        return Take(':') ? ParseAfterAuthorityColon(literal) : Peek() != kFinalAt && ParseAfterWord(literal);
    }

    bool ParseAfterLogin(View user, View password) {
        Emit(kUser, user, kUserInfoSeparator, kColon);
        Emit(kPassword, password, kUserInfoSeparator, kAt);
        return ParseAfterUserInfo();
    }

    bool ParseAfterUserInfo() {
        if (Peek() == '[')
            return ParseIpLiteral(m_cursor);
        const View host = Scan(m_cursor, IsHostCharacter);
        if (host.empty())
            return false;
        if (!Take(':'))
            return ParseAfterWord(host);
        // After user information, "host:" at the end of the URL is refused, while "host:/x" passes
        // with an empty port.
        return Peek() != kEnd &&
               ParseAfterPort(host, Scan(m_cursor, [](char32_t c) { return IsWordCharacter(c) && c != '@'; }));
    }

    bool ParseAfterPort(View host, View port) {
        Emit(kHost, host, kPortSeparator, kColon);
        Emit(kPort, port);
        return ParseTail();
    }

    /// What may follow the authority.
    bool ParseTail() {
        // A path stops at "?", "#" or the end, so ParsePath returning here cannot loop. Anything
        // left over, such as a second colon after a port, makes the URL invalid on the last line.
        if (Peek() == '/')
            return ParsePath(m_cursor);
        if (Peek() == '?')
            Emit(kQuery, Scan(m_cursor, [](char32_t c) { return c != '#' && c != kEnd; }));
        return Peek() == '#' ? ParseFragment(m_cursor) : Peek() == kEnd;
    }

    bool ParsePath(std::size_t start) {
        Emit(kPath, Scan(start, [](char32_t c) { return !EndsPath(c); }));
        return ParseTail();
    }

    bool ParseFragment(std::size_t start) {
        Emit(kFragment, m_url.substr(start));
        return true;
    }

    char32_t At(std::size_t position) const noexcept {
        if (position >= m_url.size())
            return kEnd;
        // A plain char may be negative; made unsigned, a UTF-8 byte stays within 0x80 to 0xff and
        // counts as a host character. A loose backslash is seen as "/", but the reported text is
        // cut from the URL and still holds the backslash.
        const char32_t c = static_cast<std::make_unsigned_t<Char>>(m_url[position]);
        return c == '\\' && m_dialect.looseSlashes ? '/' : c;
    }

    char32_t Peek() noexcept {
        if (At(m_cursor) != '@')
            return At(m_cursor);
        if (!m_finalAt) {
            for (std::size_t position = m_cursor; !EndsAuthority(At(position)); ++position)
                m_finalAt = At(position) == '@' ? position : m_finalAt;
        }
        return m_cursor == m_finalAt ? kFinalAt : '@';
    }

    bool Take(char32_t expected) noexcept {
        const bool found = Peek() == expected;
        m_cursor += found ? 1 : 0;
        return found;
    }

    /// Moves on while `accepts` holds, and returns the text from `start`.
    View Scan(std::size_t start, auto accepts) noexcept {
        // `accepts` must refuse kEnd, which Peek repeats for as long as the cursor is past the
        // text; otherwise the loop would not stop.
        while (accepts(Peek()))
            ++m_cursor;
        return m_url.substr(start, m_cursor - start);
    }

    void Emit(Component component, View text) { m_sink.OnComponent(component, text); }

    void Emit(Component component, View text, Component separator, View separatorText) {
        Emit(component, text);
        Emit(separator, separatorText);
    }

    const View m_url;
    const Dialect m_dialect;
    ComponentSink<Char>& m_sink;
    std::size_t m_cursor = 0;
    std::optional<std::size_t> m_finalAt;
};

}  // namespace

template <class Char>
bool ParseComponents(std::basic_string_view<Char> url, Dialect dialect, ComponentSink<Char>& sink) {
    return Parser<Char>(url, dialect, sink).Parse();
}

// The body of the template stands in this file, so callers elsewhere can link with the two
// character types instantiated here.
template bool ParseComponents(std::string_view, Dialect, ComponentSink<char>&);
template bool ParseComponents(std::u16string_view, Dialect, ComponentSink<char16_t>&);

}  // namespace wirehub::url_normalizer
