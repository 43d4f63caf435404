#pragma once

// Protocol tokens (header names and values, charset names, HTML tags) compare without
// regard to ASCII letter case, whatever the locale says.

#include <algorithm>
#include <string>
#include <string_view>

namespace quillora::net {

constexpr char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

inline std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return lowerAscii(c); });
    return lower;
}

constexpr bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

// Where `needle` (in lower case) first stands in `text` from `from` on, ignoring case.
inline std::size_t findIgnoringCase(std::string_view text, std::string_view needle,
                                    std::size_t from = 0) {
    if (from > text.size()) {
        return std::string_view::npos;
    }
    const auto found =
        std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), needle.begin(),
                    needle.end(), [](char x, char y) { return lowerAscii(x) == y; });
    return found == text.end() && !needle.empty() ? std::string_view::npos
                                                  : static_cast<std::size_t>(found - text.begin());
}

// Without the blanks and tabs that lead a value. It looks no further than they reach, so
// a scan that calls it at many places of a long text stays linear in the text.
constexpr std::string_view withoutLeadingOws(std::string_view text) {
    return text.substr(std::min(text.find_first_not_of(" \t"), text.size()));
}

// Without the blanks and tabs HTTP allows around a value.
constexpr std::string_view trimmedOws(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace quillora::net
