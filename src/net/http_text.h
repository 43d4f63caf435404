#pragma once

// Turning an HTTP reply body into UTF-8 text.

#include <string>
#include <string_view>

namespace quillora::net {

// The body's bytes as UTF-8: from the Content-Type's charset; for text/html with bytes
// outside ASCII, the page's own declaration; a leading UTF-8 byte-order mark on a body
// of more than 3 bytes wins; windows-1252 otherwise. NUL bytes become blanks.
std::string bodyText(std::string_view body, std::string_view contentType);

}  // namespace quillora::net
