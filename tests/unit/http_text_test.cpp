/*
 * Checks how a response body's bytes become UTF-8 text. bodyText picks a charset, and
 * contentTypeCharset and htmlDeclaredCharset read the two places one can be declared; each is
 * tested against a table of inputs and exact results. bodyText's rows set the sources against one
 * another, so they show which one wins: a byte order mark first, then the Content-Type parameter,
 * then a meta declaration in an HTML page, with Windows-1252 as the last resort.
 */
#include "net/http_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillora::net {
namespace {

// One row: body is the raw bytes received, contentType is the header value (left empty where a row
// gives none), and text is the UTF-8 string bodyText must return.
struct TextCase {
    std::string name;
    std::string body;
    std::string contentType;
    std::string text;
};

// The rows cover each tie-break. A page's own declaration counts only for an HTML type, and only
// when the header names no charset. An unknown name, or bytes that are not valid in the named
// charset, sends the whole body to Windows-1252. A byte order mark with nothing after it is read
// as three plain bytes. A NUL, whether a single byte or a UTF-16 unit, becomes a space.
TEST(BodyText, ChoosesTheCharsetByTheRulesInTheirOrder) {
    const std::vector<TextCase> cases{
        {"Ascii", "OK.Credits=5", "", "OK.Credits=5"},
        {"Empty", "", "text/plain; charset=utf-8", ""},
        {"CharsetOfContentType", "caf\xE9", "text/plain; charset=ISO-8859-1", "caf\u00E9"},
        {"CharsetQuotedAndUpperCaseName", "caf\xC3\xA9", "text/plain; CHARSET=\"UTF-8\"",
         "caf\u00E9"},
        {"CharsetAmongOtherParameters", "caf\xC3\xA9", "text/plain; format=flowed; charset=utf-8",
         "caf\u00E9"},
        {"CharsetWithTwoBytesAUnit", std::string("O\0K\0", 4), "text/plain; charset=utf-16le",
         "OK"},
        {"ContentTypeBeatsThePage", "<meta charset=utf-8>caf\xE9", "text/html; charset=latin1",
         "<meta charset=utf-8>caf\u00E9"},
        {"PageDeclaresCharset", "<meta charset=\"utf-8\">caf\xC3\xA9", "text/html",
         "<meta charset=\"utf-8\">caf\u00E9"},
        {"PageDeclaresInHttpEquiv",
         "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=koi8-r\">\xF0",
         "Text/HTML",
         "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=koi8-r\">\u041F"},
        {"PageDeclarationOnlyForHtml", "<meta charset=\"utf-8\">caf\xC3\xA9", "text/plain",
         "<meta charset=\"utf-8\">caf\u00C3\u00A9"},
        {"PageDeclarationOnlyWithoutContentTypeCharset", "<meta charset=\"koi8-r\">\xF0",
         "text/html; charset=windows-1251", "<meta charset=\"koi8-r\">\u0440"},
        {"ByteOrderMarkBeatsContentType", "\xEF\xBB\xBFOK.\xE2\x82\xAC",
         "text/plain; charset=iso-8859-1", "OK.\u20AC"},
        {"ByteOrderMarkBeatsThePage", "\xEF\xBB\xBF<meta charset=koi8-r>\xD0\x9F", "text/html",
         "<meta charset=koi8-r>\u041F"},
        {"ByteOrderMarkAloneIsNotOne", "\xEF\xBB\xBF", "", "\u00EF\u00BB\u00BF"},
        {"Windows1252Otherwise", "\x93OK\x94 \x80", "", "\u201COK\u201D \u20AC"},
        {"Windows1252ForAnUnknownCharset", "\x93OK\x94", "text/plain; charset=no-such-set",
         "\u201COK\u201D"},
        {"Windows1252WhenTheBytesDoNotFitTheCharset", "caf\xE9", "text/plain; charset=utf-8",
         "caf\u00E9"},
        {"Windows1252ForAnUnknownPageCharset", "<meta charset=bogus>\x93", "text/html",
         "<meta charset=bogus>\u201C"},
        {"NulBecomesBlank", std::string("OK.\0Credits\0", 12), "", "OK. Credits "},
        {"NulCharacterBecomesBlank", std::string("O\0\0\0K\0", 6), "text/plain; charset=utf-16le",
         "O K"},
    };
    for (const TextCase& c : cases) {
        // Streaming the name makes a failing row identify itself.
        EXPECT_EQ(bodyText(c.body, c.contentType), c.text) << c.name;
    }
}

// The parameter's name matches in any case. Whitespace around the equals sign and after the value
// is dropped, quotes are removed, and an empty value yields an empty string. Text before the first
// semicolon is the media type, so a bare charset=utf-8 is not read.
TEST(ContentTypeCharset, ReadsTheParameterWhereverItStands) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"text/html", ""},
        {"text/html; charset=UTF-8", "UTF-8"},
        {"text/html;charset=\"iso-8859-1\"", "iso-8859-1"},
        {"text/html; q=1 ; Charset = koi8-r ", "koi8-r"},
        {"text/html; charset=", ""},
        {"charset=utf-8", ""},  // a media type, not a parameter
    };
    for (const auto& [contentType, charset] : cases) {
        EXPECT_EQ(contentTypeCharset(contentType), charset) << contentType;
    }
}

// A meta counts through its charset attribute or through the charset parameter of its content
// attribute. Quotes of either kind, whitespace or tabs around the equals sign, and a trailing
// slash are not part of the value. The same text outside a meta, a meta merely named charset, and
// a cut-off declaration all give an empty string.
TEST(HtmlDeclaredCharset, FindsTheFirstMetaThatNamesOne) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"<html><head><meta charset=\"utf-8\"></head>", "utf-8"},
        {"<meta charset='iso-8859-2'/>", "iso-8859-2"},
        {"<meta charset=koi8-r>", "koi8-r"},
        {"<meta charset=utf-8/>", "utf-8"},
        {"<meta charset = \"utf-8\" >", "utf-8"},
        {"<meta charset\t=\tkoi8-r>", "koi8-r"},
        {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">",
         "windows-1251"},
        {"<meta name=\"x\"><meta charset=utf-8>", "utf-8"},
        {"<p>charset=utf-8</p>", ""},
        {"<meta name=\"charset\" content=\"none\">", ""},
        {"<meta charset=", ""},
        {"", ""},
    };
    for (const auto& [html, charset] : cases) {
        EXPECT_EQ(htmlDeclaredCharset(html), charset) << html;
    }
}

}  // namespace
}  // namespace quillora::net
