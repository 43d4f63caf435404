#pragma once

// Turning an HTTP reply body into UTF-8 text.

#include <optional>
#include <string>
#include <string_view>

namespace quillora::net {

// The body's bytes as UTF-8: from the Content-Type's charset; for text/html with bytes
// outside ASCII, the page's own declaration; a leading UTF-8 byte-order mark on a body
// of more than 3 bytes wins; windows-1252 otherwise. NUL bytes become blanks.
// A charset that is unknown or does not fit the bytes counts as no charset. Bytes that
// need no conversion are handed back without a copy. Nothing only when ICU cannot run.
std::optional<std::string> bodyText(std::string body, std::string_view contentType);

// The "charset" parameter of a Content-Type value, unquoted; empty when there is none.
std::string contentTypeCharset(std::string_view contentType);

// The charset an HTML page declares in a <meta charset=...> or
// <meta http-equiv="Content-Type" content="...; charset=..."> tag; empty when none.
std::string htmlDeclaredCharset(std::string_view html);

}  // namespace quillora::net
