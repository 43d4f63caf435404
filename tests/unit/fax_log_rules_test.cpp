/*
 * Tests the pure helpers that turn a fax-log reply into table rows. faxLogRecords splits the reply
 * into records, faxLogRowText turns one record into a comma-terminated row, faxLogCellValue picks
 * a column's value from such a row, and faxLogDetails cuts a hyphen-separated combo text into its
 * fields.
 */
#include "core/fax_log.h"

#include <gtest/gtest.h>

namespace quillora {
namespace {

// The first '&' part of a record is skipped. Each later part gives the text after its first '=',
// or NONE when that is empty or missing, followed by a comma. "a=b=c" yields "b=c", a record
// without '&' yields nothing, and "0&&" yields two NONEs.
TEST(FaxLogRowText, WritesEachValueWithACommaAndNoneForEmptyOnes) {
    struct Case {
        const char* record;
        const char* row;
    } cases[] = {
        {"1&date=12/01&fax=2125551212&status=Sent&att=Bob&pages=2", "12/01,2125551212,Sent,Bob,2,"},
        {"1&date=12/01&fax=&status=Sent&att=Bob&pages=2", "12/01,NONE,Sent,Bob,2,"},
        {"x&a=b=c", "b=c,"},
        {"no-items", ""},
        {"", ""},
        {"0&novalue&k=", "NONE,NONE,"},
        {"0&&", "NONE,NONE,"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(faxLogRowText(c.record), c.row) << "record: [" << c.record << "]";
    }
}

// The reply is split at commas, and any element containing "OK.FaxLog", even inside other text, is
// dropped. Empty elements are kept, including a trailing one.
TEST(FaxLogRecords, SkipsEveryElementThatNamesTheCode) {
    using Records = std::vector<std::string_view>;
    EXPECT_EQ(faxLogRecords("OK.FaxLog,"), Records{""});
    EXPECT_EQ(faxLogRecords("OK.FaxLog,a,b"), (Records{"a", "b"}));
    EXPECT_EQ(faxLogRecords("OK.FaxLog,a,,b,"), (Records{"a", "", "b", ""}));
    EXPECT_EQ(faxLogRecords("OK.FaxLog,a,xOK.FaxLogx,b"), (Records{"a", "b"}));
    EXPECT_EQ(faxLogRecords("OK.FaxLog,OK.FaxLog"), Records{});
}

// Only rows that split into more than five comma parts give values, and only for these four
// case-sensitive column names. "a,b,c,d," splits into five parts and gives none, while extra parts
// past the fourth are ignored.
TEST(FaxLogCellValue, ShowsTheFirstFourValuesOfRowsWithMoreThanFiveParts) {
    const std::string full = "12/01,NONE,Sent,Bob,2,";
    EXPECT_EQ(faxLogCellValue(full, "dateCol"), "12/01");
    EXPECT_EQ(faxLogCellValue(full, "faxCol"), "NONE");
    EXPECT_EQ(faxLogCellValue(full, "statusCol"), "Sent");
    EXPECT_EQ(faxLogCellValue(full, "attentionCol"), "Bob");
    EXPECT_EQ(faxLogCellValue(full, "pagesCol"), std::nullopt);
    EXPECT_EQ(faxLogCellValue(full, "DateCol"), std::nullopt);
    EXPECT_EQ(faxLogCellValue("a,b,c,d,", "dateCol"), std::nullopt);  // four values: five parts
    EXPECT_EQ(faxLogCellValue("", "dateCol"), std::nullopt);
    EXPECT_EQ(faxLogCellValue("a,b,c,d,e,f,g,", "attentionCol"), "d");
}

// The text is cut at each '-' with surrounding spaces kept. A sixth piece is ignored, and pieces
// that are missing come back empty.
TEST(FaxLogDetails, CutsTheComboTextAtHyphens) {
    const FaxLogDetails five = faxLogDetails("12/01 - 2125551212 - Sent - Bob - Ann");
    EXPECT_EQ(five.date, "12/01 ");
    EXPECT_EQ(five.faxNumber, " 2125551212 ");
    EXPECT_EQ(five.status, " Sent ");
    EXPECT_EQ(five.to, " Bob ");
    EXPECT_EQ(five.from, " Ann");
    EXPECT_EQ(faxLogDetails("a-b-c-d-e-f").from, "e");
    const FaxLogDetails short_ = faxLogDetails("a-b");
    EXPECT_EQ(short_.faxNumber, "b");
    EXPECT_EQ(short_.status, "");
    EXPECT_EQ(short_.from, "");
}

}  // namespace
}  // namespace quillora
