/*
 * Implements the shared text rules over UTF-8 string views. Character-wise rules decode through
 * decodeAt, which turns malformed bytes into U+FFFD so every scan advances; skipFrom builds on it
 * to find the first character a predicate rejects. Splitting, replacing, path and number scanning
 * work on raw bytes, reading only ASCII signs, digits and separators.
 */
#include "core/text.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <limits>

#include "net/utf8.h"

namespace quillora {

namespace {

// One decoded character and where it ends; malformed bytes decode to U+FFFD one at a time.
struct Decoded {
    char32_t c;
    std::size_t next;
};

Decoded decodeAt(std::string_view text, std::size_t at) {
    // U8_NEXT takes int32_t positions and moves `i` past the character, one byte for a malformed
    // one; that position becomes `next`.
    int32_t i = static_cast<int32_t>(at);
    const auto length = static_cast<int32_t>(text.size());
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, length, c);
    return {c < 0 ? U'\uFFFD' : static_cast<char32_t>(c), static_cast<std::size_t>(i)};
}

bool isLineBreak(char32_t c) {
    // NEL and U+2028/U+2029 belong here because they are no space separators, so isWhiteSpace
    // never takes them.
    return c == U'\n' || c == U'\r' || c == U'\v' || c == U'\f' || c == U'\u0085' ||
           c == U'\u2028' || c == U'\u2029';
}

bool isWhiteSpaceOrLineBreak(char32_t c) {
    return isWhiteSpace(c) || isLineBreak(c);
}

// Byte offset of the first character that is not skipped by `skip`.
template <typename Skip>
std::size_t skipFrom(std::string_view text, std::size_t at, Skip skip) {
    // Stops at the first rejected character or the end, so the result is a character boundary or
    // text.size().
    while (at < text.size()) {
        const Decoded d = decodeAt(text, at);
        if (!skip(d.c)) {
            break;
        }
        at = d.next;
    }
    return at;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

bool isWhiteSpace(char32_t c) {
    return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

std::string trimmed(std::string_view text) {
    const std::size_t begin = skipFrom(text, 0, isWhiteSpace);
    // `end` follows the end of the last non-white character: for "  a b\t" begin is 2 and end 5,
    // giving "a b"; an all-white text gives begin == end and an empty result.
    std::size_t end = begin;
    for (std::size_t at = begin; at < text.size();) {
        const Decoded d = decodeAt(text, at);
        if (!isWhiteSpace(d.c)) {
            end = d.next;
        }
        at = d.next;
    }
    return std::string(text.substr(begin, end - begin));
}

std::vector<std::string_view> splitView(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> pieces;
    // An empty separator would match at every position without advancing, so the text comes back
    // whole.
    if (separator.empty()) {
        pieces.push_back(text);
        return pieces;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t found = text.find(separator, start);
        if (found == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, found - start));
        // Resuming past the separator gives a trailing one an empty last piece: "a,,b," on ","
        // gives "a", "", "b", "".
        start = found + separator.size();
    }
}

std::vector<std::string> splitText(std::string_view text, std::string_view separator) {
    const std::vector<std::string_view> views = splitView(text, separator);
    return {views.begin(), views.end()};
}

std::size_t utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (std::size_t at = 0; at < text.size();) {
        const Decoded d = decodeAt(text, at);
        // U16_LENGTH is 2 above U+FFFF, else 1: "é" (2 bytes) adds 1, U+1F600 (4 bytes) adds 2.
        units += U16_LENGTH(d.c);
        at = d.next;
    }
    return units;
}

std::string utf16Suffix(std::string_view text, std::size_t index) {
    std::size_t units = 0;
    std::size_t at = 0;
    // Whole characters are consumed until `index` units are passed: for U+1F600 then "a", index 1
    // stops at byte 4 and returns "a".
    while (at < text.size() && units < index) {
        const Decoded d = decodeAt(text, at);
        units += U16_LENGTH(d.c);
        at = d.next;
    }
    return std::string(text.substr(at));
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
    // An empty `from` would match everywhere, so the text is returned unchanged.
    if (from.empty()) {
        return std::string(text);
    }
    std::string result;
    result.reserve(text.size());
    std::size_t start = 0;
    for (std::size_t found; (found = text.find(from, start)) != std::string_view::npos;) {
        result.append(text.substr(start, found - start)).append(to);
        // Searching resumes in the source after the match, so inserted text is never rescanned:
        // "aa" with "a" to "aa" gives "aaaa".
        start = found + from.size();
    }
    result.append(text.substr(start));
    return result;
}

std::string lastPathComponent(std::string_view path) {
    // One slash is kept so an all-slash path stays "/": "a/b//" gives "b", "///" gives "/", and a
    // text without "/" comes back whole.
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    if (path == "/") {
        return "/";
    }
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::int32_t leadingIntegerValue(std::string_view text) {
    std::size_t at = skipFrom(text, 0, isWhiteSpace);
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    // Capping at 2^31 stops the multiply overflowing however many digits follow, yet "-2147483648"
    // comes out exact while "99999999999" clamps to 2147483647.
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t magnitude = 0;
    for (; at < text.size() && isDigit(text[at]); ++at) {
        magnitude = std::min(limit, magnitude * 10 + (text[at] - '0'));
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

bool isNumeric(std::string_view text) {
    std::size_t at = skipFrom(text, 0, isWhiteSpaceOrLineBreak);
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        ++at;
    }
    std::size_t digits = 0;
    for (; at < text.size() && isDigit(text[at]); ++at) {
        ++digits;
    }
    if (at < text.size() && text[at] == '.') {
        ++at;
        for (; at < text.size() && isDigit(text[at]); ++at) {
            ++digits;
        }
    }
    // Digits count on both sides of the point, so ".5" and "5." pass while a lone "." or bare sign
    // fails.
    if (digits == 0) {
        return false;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        std::size_t exponent = at + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) {
            ++exponent;
        }
        const std::size_t exponentDigits = exponent;
        while (exponent < text.size() && isDigit(text[exponent])) {
            ++exponent;
        }
        if (exponent == exponentDigits) {
            return false;  // an "e" without digits is not part of any number
        }
        at = exponent;
    }
    return skipFrom(text, at, isWhiteSpaceOrLineBreak) == text.size();
}

}  // namespace quillora

namespace quillora {

bool isValidUtf8(std::string_view bytes) {
    return net::isWellFormedUtf8(bytes);
}

}  // namespace quillora
