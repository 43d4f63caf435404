#pragma once

// Reading the fax-log reply into row texts, and row texts into cells.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillora {

// The row text of one record: each value after item 0 followed by ",", an empty value
// written "NONE". A value is the text after its item's first "="; an item without "="
// gives the empty value.
std::string faxLogRowText(std::string_view record);

// The records of a reply that begins with "OK.FaxLog,": every element between commas
// that does not contain "OK.FaxLog", in order, empty ones included.
std::vector<std::string_view> faxLogRecords(std::string_view reply);

// The text of one cell: part 0 to 3 of the row for the four columns, and nothing for
// a row of five parts or fewer or for an unknown column.
std::optional<std::string> faxLogCellValue(std::string_view rowText,
                                           std::string_view columnIdentifier);

// The combo box's text cut at "-": date, fax number, status, recipient, sender.
// Missing parts are empty.
struct FaxLogDetails {
    std::string date, faxNumber, status, to, from;
};
FaxLogDetails faxLogDetails(std::string_view comboBoxText);

}  // namespace quillora
