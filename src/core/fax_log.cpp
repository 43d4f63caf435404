/*
 * Turns a fax-log reply into table rows and back into cells. The reply is cut at commas, elements
 * holding the record marker are dropped, and each record becomes a comma-terminated row of its
 * values. faxLogCellValue reads that same comma layout by position, so the two must change
 * together. The combo box's text is cut at "-" into five detail fields.
 */
#include "core/fax_log.h"

#include "core/text.h"

namespace quillora {

namespace {

constexpr std::string_view kRecordMarker = "OK.FaxLog";
// The position of each identifier here is the index of its part in the row text.
constexpr std::array<std::string_view, 4> kColumns{"dateCol", "faxCol", "statusCol",
                                                   "attentionCol"};

}  // namespace

std::string faxLogRowText(std::string_view record) {
    const std::vector<std::string_view> items = splitView(record, "&");
    std::string row;
    // "id=7&date=0101&fax=&status=OK" gives "0101,NONE,OK,".
    for (std::size_t item = 1; item < items.size(); ++item) {  // item 0 is not a value
        const std::size_t equals = items[item].find('=');
        const std::string_view value =
            equals == std::string_view::npos ? std::string_view{} : items[item].substr(equals + 1);
        row.append(value.empty() ? std::string_view("NONE") : value).append(",");
    }
    return row;
}

std::vector<std::string_view> faxLogRecords(std::string_view reply) {
    std::vector<std::string_view> records = splitView(reply, ",");
    // Empty elements are kept: "OK.FaxLog,,a" yields the records "" and "a".
    std::erase_if(records, [](std::string_view element) {
        return element.find(kRecordMarker) != std::string_view::npos;
    });
    return records;
}

std::optional<std::string> faxLogCellValue(std::string_view rowText,
                                           std::string_view columnIdentifier) {
    const std::vector<std::string_view> parts = splitView(rowText, ",");
    // A row of five parts or fewer yields no cell for any column, even though only parts 0 to 3
    // are read.
    if (parts.size() <= 5) {
        return std::nullopt;
    }
    for (std::size_t column = 0; column < kColumns.size(); ++column) {
        if (columnIdentifier == kColumns[column]) {
            return std::string(parts[column]);
        }
    }
    return std::nullopt;
}

FaxLogDetails faxLogDetails(std::string_view comboBoxText) {
    std::vector<std::string> parts = splitText(comboBoxText, "-");
    // Padding to five parts keeps the indexing in range; parts after the fifth are ignored.
    parts.resize(std::max<std::size_t>(parts.size(), 5));
    return {parts[0], parts[1], parts[2], parts[3], parts[4]};
}

}  // namespace quillora
