/*
 * Tests the FTP text helpers: splitting received control-connection bytes into whole replies,
 * reading the feature list, taking the data port from passive-mode replies, trimming and checking
 * remote names, and masking a secret in error text. Each reply case runs twice, once through
 * scanFtpReply on the whole buffer and once through one FtpReplyScanner fed ever longer prefixes
 * of the same bytes, and both must give the same result. The large trickled reply shows that a
 * scanner must end a reply at exactly the limit's size and must then read the next reply from a
 * new buffer that starts at it.
 */
#include "net/ftp_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace quillora::net {
namespace {

using State = FtpReplyScan::State;

// The most bytes one reply may take in these cases.
constexpr std::size_t kLimit = 1024;

// One table row. The code, text and consumed fields matter only when state is complete; rows with
// any other state leave them at 0 and empty.
struct ReplyCase {
    const char* name;
    std::string received;
    State state;
    int code;
    std::string text;
    std::size_t consumed;
};

// Cases show by name, not as bytes.
void PrintTo(const ReplyCase& c, std::ostream* out) {
    *out << c.name;
}

class FtpReplyScanTest : public ::testing::TestWithParam<ReplyCase> {};

// The state is always compared. Code, text and consumed are compared only for a complete scan,
// because the other rows hold placeholders there.
void expectScanOf(const ReplyCase& c, const FtpReplyScan& scan) {
    EXPECT_EQ(scan.state, c.state);
    if (c.state == State::complete) {
        EXPECT_EQ(scan.reply.code, c.code);
        EXPECT_EQ(scan.reply.text, c.text);
        EXPECT_EQ(scan.consumed, c.consumed);
    }
}

// The bytes handed to `scanner` one more at a time, as a reply trickles in, until the scan
// is no longer waiting for more.
FtpReplyScan scanByteByByte(FtpReplyScanner& scanner, std::string_view received) {
    // The loop makes at least one call, so empty input still gets a real scan of an empty view
    // rather than this default value.
    FtpReplyScan scan;
    // Sizes run from 0 up to the full size, so the last call sees every byte. Each call gets a
    // longer prefix from the same start, as a receive buffer that only grows. The loop stops at
    // the first result that is not incomplete, so bytes after the first reply are never needed; in
    // OnlyTheFirstOfTwo it stops at size 14.
    for (std::size_t size = 0; size <= received.size(); ++size) {
        scan = scanner.scan(received.substr(0, size));
        if (scan.state != State::incomplete) {
            break;
        }
    }
    return scan;
}

// The whole buffer in one call, with no scanner kept between calls.
TEST_P(FtpReplyScanTest, ReadsOneWholeReply) {
    expectScanOf(GetParam(), scanFtpReply(GetParam().received, kLimit));
}

// The same expectations must hold when the reply arrives in growing prefixes.
TEST_P(FtpReplyScanTest, ReadsTheSameReplyWhenItArrivesAByteAtATime) {
    FtpReplyScanner scanner(kLimit);
    expectScanOf(GetParam(), scanByteByByte(scanner, GetParam().received));
}

// A multi-line reply opens with "211-" and ends only at a line starting "211 ". Its text keeps the
// lines with each CRLF turned into LF and the last line break dropped, and consumed is its full
// size.
const std::string kFeatures = "211-Features:\r\n EPSV\r\n UTF8\r\n211 End\r\n";
// A reply of exactly the limit's size, line breaks included.
const std::string kFullSize = "220 " + std::string(kLimit - 6, 'x') + "\r\n";
// Inner lines that start with another code and a space, or with the same code and a dash, must not
// end the reply; only "220 Ready" does.
const std::string kInnerDigits =
    "220-Welcome\r\n230 not the end\r\n220-still going\r\n220 Ready\r\n";

// Test names come from ReplyCase::name. Sizes at the limit of 1024: kFullSize is "220 " (4) + 1018
// x + CRLF (2) = 1024 bytes, so it completes with consumed 1024 and text of its first 1022 bytes.
// OneByteOverTheLimit is "220 x" (5) plus kFullSize from index 4 (1020), which makes 1025 bytes
// and is too long. The Endless rows never send a line end within the limit, so they end as tooLong
// instead of waiting.
INSTANTIATE_TEST_SUITE_P(
    Replies, FtpReplyScanTest,
    ::testing::Values(
        ReplyCase{"SingleLine", "220 Ready\r\n", State::complete, 220, "220 Ready", 11},
        ReplyCase{"BareLineFeed", "220 Ready\n", State::complete, 220, "220 Ready", 10},
        ReplyCase{"BareCode", "200\r\n", State::complete, 200, "200", 5},
        ReplyCase{"OnlyTheFirstOfTwo", "331 Password\r\n230 In\r\n", State::complete, 331,
                  "331 Password", 14},
        ReplyCase{"NoLineEndYet", "220 Rea", State::incomplete, 0, "", 0},
        ReplyCase{"Empty", "", State::incomplete, 0, "", 0},
        ReplyCase{"MultiLine", kFeatures, State::complete, 211,
                  "211-Features:\n EPSV\n UTF8\n211 End", kFeatures.size()},
        ReplyCase{"MultiLineUnfinished", "211-Features:\r\n EPSV\r\n", State::incomplete, 0, "", 0},
        // Lines inside that look like replies of another code, or like a continuation
        // of the same code, do not end it.
        ReplyCase{"InnerLinesWithDigits", kInnerDigits, State::complete, 220,
                  "220-Welcome\n230 not the end\n220-still going\n220 Ready", kInnerDigits.size()},
        ReplyCase{"NotAReply", "hello\r\n", State::malformed, 0, "", 0},
        ReplyCase{"CodeOutOfRange", "600 What\r\n", State::malformed, 0, "", 0},
        ReplyCase{"WrongSeparator", "220:Ready\r\n", State::malformed, 0, "", 0},
        ReplyCase{"AtTheLimit", kFullSize, State::complete, 220, kFullSize.substr(0, kLimit - 2),
                  kLimit},
        ReplyCase{"OneByteOverTheLimit", "220 x" + kFullSize.substr(4), State::tooLong, 0, "", 0},
        ReplyCase{"EndlessLine", std::string(kLimit, 'x'), State::tooLong, 0, "", 0},
        ReplyCase{"EndlessLineOfAReply", "220 " + std::string(kLimit, 'x'), State::tooLong, 0, "",
                  0},
        ReplyCase{"EndlessMultiLine", "220-Welcome\r\n" + std::string(kLimit, 'x') + "\r\n",
                  State::tooLong, 0, "", 0},
        ReplyCase{"ManyLinesOverTheLimit",
                  "220-Welcome\r\n" +
                      [] {
                          // Adds the 7-byte line " more\r\n" until the total passes kLimit: 146
                          // lines make 1022 bytes, still within the limit, and 147 make 1029. So
                          // the inner lines alone exceed the limit before "220 End" arrives.
                          std::string lines;
                          while (lines.size() <= kLimit) {
                              lines += " more\r\n";
                          }
                          return lines;
                      }() +
                      "220 End\r\n",
                  State::tooLong, 0, "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A server may trickle a reply of the largest size allowed in as many lines as fit, a
// byte at a time. A scanner that looked at everything again at every byte would take
// many minutes over this one; it must end it, at its last byte, and then read the next.
TEST(FtpReplyScanner, EndsAReplyOfAsManyLinesAsFitTrickledAByteAtATime) {
    // With a limit of 65536, the first line takes 13 bytes and the last 11, leaving 65512 bare
    // LFs. Each LF is an empty inner line, so the reply is exactly the limit's size and must be
    // accepted, not refused as too long.
    constexpr std::size_t kReplySize = 64 * 1024;
    const std::string first = "220-Welcome\r\n";
    const std::string last = "220 Ready\r\n";
    const std::string innerLines(kReplySize - first.size() - last.size(), '\n');
    const std::string reply = first + innerLines + last;
    const std::string next = "331 Password required\r\n";

    FtpReplyScanner scanner(kReplySize);
    // The following reply is appended, but the byte-by-byte feed stops once the first reply is
    // complete at size 65536, so consumed must equal kReplySize.
    const FtpReplyScan scan = scanByteByByte(scanner, reply + next);
    ASSERT_EQ(scan.state, State::complete);
    EXPECT_EQ(scan.consumed, kReplySize);
    EXPECT_EQ(scan.reply.code, 220);
    // The empty inner lines stay in the text as LFs, and only the final line break is dropped.
    EXPECT_EQ(scan.reply.text, "220-Welcome\n" + innerLines + "220 Ready");

    // The scanner that just finished a reply gets a buffer starting at the next reply, as a caller
    // does after dropping the consumed bytes. Nothing from the earlier reply may affect this scan.
    const FtpReplyScan following = scanner.scan(next);
    ASSERT_EQ(following.state, State::complete);
    EXPECT_EQ(following.reply.text, "331 Password required");
}

// EPSV and UTF8 count only as whole words on the inner lines of a 211 reply, in any letter case
// ("epsv" counts, "EPSV4" does not). A word on the first or last line, a single-line reply, and a
// reply with another code all give neither feature.
TEST(FtpFeatures, ReadsEpsvAndUtf8FromTheListOnly) {
    struct Case {
        FtpReply reply;
        bool epsv;
        bool utf8;
    };
    const Case cases[] = {
        {{211, "211-Features:\n EPSV\n UTF8\n211 End"}, true, true},
        {{211, "211-Features:\n MDTM\n REST STREAM\n SIZE\n211 End"}, false, false},
        {{211, "211-Extensions supported:\n epsv\n LANG EN*\n utf8\n211 END"}, true, true},
        {{211, "211-Features:\n EPSV4\n UTF8X\n211 End"}, false, false},
        // A word of the frame lines is no feature.
        {{211, "211-EPSV UTF8\n MDTM\n211 EPSV"}, false, false},
        {{211, "211 No features"}, false, false},
        {{500, "500-Unknown:\n EPSV\n500 End"}, false, false},
    };
    // SCOPED_TRACE puts the reply text into any failure message, so the failing row can be
    // identified.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.text);
        const FtpFeatures features = parseFtpFeatures(c.reply);
        EXPECT_EQ(features.epsv, c.epsv);
        EXPECT_EQ(features.utf8, c.utf8);
    }
}

// Both parsers share one table through a function pointer. EPSV rows: any delimiter character may
// stand in for "|", but it must appear three times before the port and once after it, and port 0
// or more than 65535 gives nothing. PASV rows: the port is the fifth number times 256 plus the
// sixth: 4,1 gives 1025 and 255,255 gives 65535. Port 0, a number above 255, only five numbers, or
// separators other than commas give nothing, and "=10,1,2,3,0,21" shows that parentheses are not
// needed.
TEST(FtpPassiveReplies, NameTheDataPort) {
    using Parser = std::optional<std::uint16_t> (*)(std::string_view);
    struct Case {
        Parser parse;
        const char* text;
        std::optional<std::uint16_t> port;
    };
    const Case cases[] = {
        {parseEpsvPort, "229 Entering Extended Passive Mode (|||6446|)", 6446},
        {parseEpsvPort, "229 Entering Extended Passive Mode (!!!65535!)", 65535},
        {parseEpsvPort, "229 (|||1|).", 1},
        {parseEpsvPort, "229 Entering Extended Passive Mode (|||0|)", std::nullopt},
        {parseEpsvPort, "229 Entering Extended Passive Mode (|||65536|)", std::nullopt},
        {parseEpsvPort, "229 Entering Extended Passive Mode (||6446|)", std::nullopt},
        {parseEpsvPort, "229 Entering Extended Passive Mode (|!|6446|)", std::nullopt},
        {parseEpsvPort, "229 Entering Extended Passive Mode (1116461)", std::nullopt},
        {parseEpsvPort, "229 Entering Extended Passive Mode (|||6446)", std::nullopt},
        {parseEpsvPort, "229 Entering Extended Passive Mode (|||-5|)", std::nullopt},
        {parseEpsvPort, "229 Entering Extended Passive Mode", std::nullopt},
        {parsePasvPort, "227 Entering Passive Mode (127,0,0,5,4,1).", 1025},
        {parsePasvPort, "227 Entering Passive Mode (192,0,2,1,255,255)", 65535},
        {parsePasvPort, "227 =10,1,2,3,0,21", 21},
        {parsePasvPort, "227 Entering Passive Mode (127,0,0,5,256,1)", std::nullopt},
        {parsePasvPort, "227 Entering Passive Mode (127,0,0,5,4)", std::nullopt},
        {parsePasvPort, "227 Entering Passive Mode (127,0,0,5,0,0)", std::nullopt},
        {parsePasvPort, "227 Entering Passive Mode (127;0;0;5;4;1)", std::nullopt},
        {parsePasvPort, "227 Entering Passive Mode", std::nullopt},
        {parsePasvPort, "227", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.parse(c.text), c.port);
    }
}

// Only space, tab, CR and LF are stripped, and only at both ends. A line break inside the name
// stays, and non-ASCII bytes, spaces or not, are left untouched. A name made only of blanks
// becomes empty.
TEST(FtpNames, TrimmingTakesBlanksTabsAndLineBreaksOffTheEndsOnly) {
    const std::pair<std::string, std::string> cases[] = {
        {"100042-report.pdf", "100042-report.pdf"},
        {" \t100042-two words.pdf\r\n", "100042-two words.pdf"},
        {"/home/me/Résumé café.pdf\n", "/home/me/Résumé café.pdf"},
        {"a\nb", "a\nb"},
        // No-break and other Unicode spaces stay: only the four are removed.
        {"\xC2\xA0name\xC2\xA0", "\xC2\xA0name\xC2\xA0"},
        {" \r\n\t", ""},
        {"", ""},
    };
    for (const auto& [text, trimmed] : cases) {
        EXPECT_EQ(trimFtpName(text), trimmed) << text;
    }
}

// remoteNameProblem returns a reason when the name cannot be used and nothing when it can. An
// empty name, a CR or LF (which would start a second command line, such as "DELE b"), a NUL, a
// parent-folder step and an absolute path are all refused. The NUL case is built with an explicit
// length of 10 so the byte is not lost at construction.
TEST(FtpNames, RemoteNamesStayOnTheCommandLineAndInTheLogInFolder) {
    const std::pair<std::string, bool> cases[] = {
        {"100042-report.pdf", true},
        {"100042-two words and Ünïcödé.pdf", true},
        {"-report.pdf", true},
        {"", false},
        {"100042-a\r\nDELE b", false},
        {"100042-a\nb", false},
        {std::string("100042-a\0b", 10), false},
        {"../100042-report.pdf", false},
        {"/etc/100042-report.pdf", false},
    };
    for (const auto& [name, storable] : cases) {
        // has_value() means a problem was found, so it is negated to compare with storable.
        EXPECT_EQ(!remoteNameProblem(name).has_value(), storable) << name;
    }
}

// Each match becomes exactly "****", whatever the secret's length. "aaaa" with secret "aa" has two
// matches without overlap, so it becomes eight stars. An empty secret changes nothing. With secret
// "*", the inserted stars are not searched again, so "x*" becomes "x****" and the masking comes to
// an end.
TEST(FtpErrors, MaskingRemovesEveryCopyOfTheSecret) {
    struct Case {
        std::string text;
        std::string secret;
        std::string masked;
    };
    const Case cases[] = {
        {"530 Password s3cret is wrong", "s3cret", "530 Password **** is wrong"},
        {"s3cret s3cret", "s3cret", "**** ****"},
        {"aaaa", "aa", "********"},
        {"530 Login incorrect", "s3cret", "530 Login incorrect"},
        {"nothing to hide", "", "nothing to hide"},
        // The mask itself never brings the secret back.
        {"x*", "*", "x****"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(maskSecret(c.text, c.secret), c.masked) << c.text;
    }
}

}  // namespace
}  // namespace quillora::net
