#pragma once

// Text rules shared by every action. Texts are UTF-8; where a rule counts
// characters it counts UTF-16 code units, as the service's own clients do.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillora {

// White space: the Unicode space separators and the tab. Line breaks are not white space.
bool isWhiteSpace(char32_t c);

// `text` without white space at either end.
std::string trimmed(std::string_view text);

// Cuts `text` at every occurrence of `separator`: two separators in a row give an
// empty piece, a separator at the end gives an empty last piece, and a text without
// the separator is one piece. An empty text is one empty piece.
std::vector<std::string> splitText(std::string_view text, std::string_view separator);
// The same pieces as views into `text`, for texts too large to copy piece by piece.
std::vector<std::string_view> splitView(std::string_view text, std::string_view separator);

std::size_t utf16Length(std::string_view text);

// The text from UTF-16 unit `index` to the end; empty when `index` is at or past the end.
// An index inside a surrogate pair starts at the following character.
std::string utf16Suffix(std::string_view text, std::size_t index);

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);

// The part after the last "/", a trailing "/" not counting.
std::string lastPathComponent(std::string_view path);

// The integer at the start of `text`: leading white space (not line breaks) skipped, an
// optional sign, decimal digits; whatever follows is ignored; 0 when there is no number.
// A value beyond the 32-bit range is held at the nearest end of it.
std::int32_t leadingIntegerValue(std::string_view text);

// True when the whole text scans as one decimal floating-point number, with white
// space and line breaks allowed around it and nothing else.
bool isNumeric(std::string_view text);

}  // namespace quillora

namespace quillora {

// True when `bytes` are well-formed UTF-8 (no overlong forms, no surrogates).
bool isValidUtf8(std::string_view bytes);

}  // namespace quillora
