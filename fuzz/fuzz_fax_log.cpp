// Feeds arbitrary fax-log replies and combo-box texts through the row and cell rules:
// nothing may read past the end of a text or a list, and every shown cell must be the
// matching part of its row.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/fax_log.h"
#include "core/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string reply = "OK.FaxLog," + input;
    static constexpr std::string_view kColumns[] = {"dateCol", "faxCol", "statusCol",
                                                    "attentionCol", "otherCol"};
    for (const std::string_view record : quillora::faxLogRecords(reply)) {
        const std::string row = quillora::faxLogRowText(record);
        const auto parts = quillora::splitText(row, ",");
        for (std::size_t column = 0; column < std::size(kColumns); ++column) {
            const auto cell = quillora::faxLogCellValue(row, kColumns[column]);
            const bool shown = parts.size() > 5 && column < 4;
            if (cell.has_value() != shown || (shown && *cell != parts[column])) {
                std::abort();
            }
        }
    }
    const quillora::FaxLogDetails details = quillora::faxLogDetails(input);
    if (input.find('-') == std::string::npos && details.date != input) {
        std::abort();
    }
    return 0;
}
