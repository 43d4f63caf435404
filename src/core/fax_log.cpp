#include "core/fax_log.h"

#include "core/text.h"

namespace quillora {

namespace {

constexpr std::string_view kRecordMarker = "OK.FaxLog";
constexpr std::array<std::string_view, 4> kColumns{"dateCol", "faxCol", "statusCol",
                                                   "attentionCol"};

}  // namespace

std::string faxLogRowText(std::string_view record) {
    std::string row;
    bool first = true;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = record.find('&', start);
        const std::string_view item = record.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!first) {
            const std::size_t equals = item.find('=');
            const std::string_view value =
                equals == std::string_view::npos ? std::string_view{} : item.substr(equals + 1);
            row.append(value.empty() ? std::string_view("NONE") : value).append(",");
        }
        first = false;
        if (end == std::string_view::npos) {
            return row;
        }
        start = end + 1;
    }
}

std::vector<std::string_view> faxLogRecords(std::string_view reply) {
    std::vector<std::string_view> records;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = reply.find(',', start);
        const std::string_view element = reply.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (element.find(kRecordMarker) == std::string_view::npos) {
            records.push_back(element);
        }
        if (end == std::string_view::npos) {
            return records;
        }
        start = end + 1;
    }
}

std::optional<std::string> faxLogCellValue(std::string_view rowText,
                                           std::string_view columnIdentifier) {
    const std::vector<std::string> parts = splitText(rowText, ",");
    if (parts.size() <= 5) {
        return std::nullopt;
    }
    for (std::size_t column = 0; column < kColumns.size(); ++column) {
        if (columnIdentifier == kColumns[column]) {
            return parts[column];
        }
    }
    return std::nullopt;
}

FaxLogDetails faxLogDetails(std::string_view comboBoxText) {
    std::vector<std::string> parts = splitText(comboBoxText, "-");
    parts.resize(std::max<std::size_t>(parts.size(), 5));
    return {parts[0], parts[1], parts[2], parts[3], parts[4]};
}

}  // namespace quillora
