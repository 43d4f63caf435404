/*
 * Table-driven checks of the text helpers: trimming, splitting, UTF-16 lengths and suffixes,
 * leading-integer parsing, decimal-number detection, last path components and UTF-8 validation.
 * Each case prints its input on failure, so the failing entry is easy to find.
 */
#include "core/text.h"

#include <gtest/gtest.h>

#include <limits>

namespace quillora {
namespace {

// Blanks, tabs and Unicode space separators such as no-break, ideographic and em spaces are
// trimmed at the ends only. Line feeds and carriage returns stop the trim, so " \n " leaves "\n".
TEST(Trimmed, RemovesSpaceSeparatorsAndTabsButKeepsLineBreaks) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {" a b ", "a b"},
        {"\tname\t", "name"},
        {"\u00A0no-break\u00A0", "no-break"},
        {"\u3000ideographic\u2003em", "ideographic\u2003em"},
        {"\nline\n", "\nline\n"},
        {" \n ", "\n"},
        {"\r\n42 ", "\r\n42"},
        {"caf\u00E9 ", "caf\u00E9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trimmed(c.text), c.expected) << "text: [" << c.text << "]";
    }
}

// Empty pieces are kept: n separators always give n + 1 pieces, so "" gives one empty piece and
// "," gives two.
TEST(SplitText, EverySeparatorCuts) {
    using Pieces = std::vector<std::string>;
    EXPECT_EQ(splitText("", ","), Pieces{""});
    EXPECT_EQ(splitText("abc", ","), Pieces{"abc"});
    EXPECT_EQ(splitText("a,b", ","), (Pieces{"a", "b"}));
    EXPECT_EQ(splitText("a,,b", ","), (Pieces{"a", "", "b"}));
    EXPECT_EQ(splitText("a,", ","), (Pieces{"a", ""}));
    EXPECT_EQ(splitText(",", ","), (Pieces{"", ""}));
    // The separator cuts without trimming, so the blanks next to it stay in the pieces.
    EXPECT_EQ(splitText("1 - 2-3", "-"), (Pieces{"1 ", " 2", "3"}));
}

// Lengths count UTF-16 code units, and utf16Suffix drops that many units from the front: é is one
// unit, a character outside the basic plane is two, and a text shorter than the index gives an
// empty result.
TEST(Utf16, LengthsAndSuffixesCountCodeUnits) {
    EXPECT_EQ(utf16Length(""), 0u);
    EXPECT_EQ(utf16Length("2125551212"), 10u);
    EXPECT_EQ(utf16Length("\u00E9"), 1u);      // two UTF-8 bytes, one unit
    EXPECT_EQ(utf16Length("\U0001F600"), 2u);  // a surrogate pair
    EXPECT_EQ(utf16Suffix("OK.LoginSuccessful,UserID=42", 26), "42");
    EXPECT_EQ(utf16Suffix("short", 26), "");
    EXPECT_EQ(utf16Suffix("\u00E9abc", 1), "abc");
    EXPECT_EQ(utf16Suffix("\U0001F600x", 1), "x");  // never starts inside a pair
}

// Leading blanks and tabs are skipped but a line feed is not, and a sign must touch the digits.
// Values beyond the 32-bit range clamp to its maximum or minimum instead of wrapping.
TEST(LeadingIntegerValue, ReadsTheNumberAtTheStart) {
    struct Case {
        const char* text;
        std::int32_t expected;
    } cases[] = {
        {"42", 42},
        {"42\n", 42},
        {"7 more words", 7},
        {"-3", -3},
        {"+5", 5},
        {"  12", 12},
        {"\t9", 9},
        {"\n9", 0},
        {"", 0},
        {"abc", 0},
        {"- 3", 0},
        {"2147483647", std::numeric_limits<std::int32_t>::max()},
        {"2147483648", std::numeric_limits<std::int32_t>::max()},
        {"99999999999999999999", std::numeric_limits<std::int32_t>::max()},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"-99999999999999999999", std::numeric_limits<std::int32_t>::min()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(leadingIntegerValue(c.text), c.expected) << "text: [" << c.text << "]";
    }
}

// Surrounding whitespace, line breaks included, is ignored, and the rest must be one decimal
// number with an optional sign, fraction and exponent. Grouping, inner separators, hex, inf and
// nan are rejected.
TEST(IsNumeric, AcceptsExactlyOneDecimalNumber) {
    struct Case {
        const char* text;
        bool numeric;
    } cases[] = {
        {"2125551212", true},
        {" 2125551212 ", true},
        {"\n2125551212\n", true},
        {"+4930123456", true},
        {"-12", true},
        {"3.14", true},
        {".5", true},
        {"5.", true},
        {"1e5", true},
        {"1E-5", true},
        {"2.5e+3", true},
        {"", false},
        {"   ", false},
        {"212 555 1212", false},
        {"212-555-1212", false},
        {"(212)5551212", false},
        {"1,000", false},
        {"3,14", false},
        {"1e", false},
        {"1e+", false},
        {"0x1F", false},
        {"inf", false},
        {"nan", false},
        {"+", false},
        {".", false},
        {"1.2.3", false},
        {"12abc", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isNumeric(c.text), c.numeric) << "text: [" << c.text << "]";
    }
}

// A trailing slash is ignored, so a folder path gives the folder's name; blanks are returned as
// they are.
TEST(LastPathComponent, TakesThePartAfterTheLastSlash) {
    EXPECT_EQ(lastPathComponent("/home/ann/Fax cover.pdf"), "Fax cover.pdf");
    EXPECT_EQ(lastPathComponent("/home/ann/folder/"), "folder");
    EXPECT_EQ(lastPathComponent("plain.txt"), "plain.txt");
    EXPECT_EQ(lastPathComponent(""), "");
    EXPECT_EQ(lastPathComponent("   "), "   ");
    EXPECT_EQ(lastPathComponent("/home/ann/ "), " ");
}

TEST(IsValidUtf8, RejectsMalformedBytes) {
    EXPECT_TRUE(isValidUtf8(""));
    EXPECT_TRUE(isValidUtf8("OK.LoginSent"));
    EXPECT_TRUE(isValidUtf8("\u00C4\u4E2D\U0001F600"));
    // An embedded NUL byte is still valid UTF-8, so the length is given explicitly to keep the
    // bytes after it.
    EXPECT_TRUE(isValidUtf8(std::string("a\0b", 3)));
    EXPECT_FALSE(isValidUtf8("\xC3"));              // cut short
    EXPECT_FALSE(isValidUtf8("\xC0\xAF"));          // overlong
    EXPECT_FALSE(isValidUtf8("\xED\xA0\x80"));      // a surrogate
    EXPECT_FALSE(isValidUtf8("OK.LoginSent\xFF"));  // windows-1252 leftovers
}

}  // namespace
}  // namespace quillora
