// The fax log: the refresh, the table's data source, the clear and the detail fields.

#include "core/fax_log.h"
#include "core/log.h"
#include "core/protocol.h"
#include "core/quillora_app_delegate.h"

namespace quillora {

// Fetches the log synchronously with no timeout of its own and, on a FaxLog reply, rebuilds
// _tableViewContents from the records. A missing reply, or one that begins with neither code,
// leaves the current rows as they are.
void QuilloraAppDelegate::fl_faxLogUpdate(Control*) {
    const std::string loginName = storedLogin().loginName();
    if (loginName.empty()) {
        showLoginRequiredAlert();
        return;
    }
    showBusyIndicator();
    const std::string values[] = {loginName};
    const std::optional<std::string> reply =
        fetchReply(serviceRequestURL(settings().serviceHost, ServiceRequest::FaxLog, values),
                   std::nullopt, "");
    if (!reply) {
        stopBusyIndicator();
        return;
    }
    if (replyBeginsWithCode(reply, reply_code::FaxLog)) {
        // emplace replaces the list with an engaged empty vector, so rows from the previous fetch
        // are dropped before the new ones are added.
        _tableViewContents.emplace();
        const std::vector<std::string_view> records = faxLogRecords(*reply);
        _tableViewContents->reserve(records.size());
        for (const std::string_view record : records) {
            // Each record becomes a comma-terminated row text; faxLogCellValue reads its cells
            // back when the table asks.
            _tableViewContents->push_back(faxLogRowText(record));
            ui().reloadFaxLogTable(fl_faxLogTableView_);
        }
        // A reply without records has emptied the list: the table must not go on
        // showing rows that are gone.
        if (records.empty()) {
            ui().reloadFaxLogTable(fl_faxLogTableView_);
        }
    }
    if (replyBeginsWithCode(reply, reply_code::FaxLogEmpty)) {
        logLine("FaxLog is empty!");
    }
    stopBusyIndicator();
}

void QuilloraAppDelegate::clearFaxLog(Control*) {
    // An engaged but empty list, so numberOfRowsInTableView reports 0 rather than treating it as
    // never fetched.
    _tableViewContents.emplace();
    ui().reloadFaxLogTable(fl_faxLogTableView_);
}

void QuilloraAppDelegate::faxLogSelection(Control*) {
    // The selected text is cut at "-": "a-b-c-d-e" fills date a, number b, status c, to d, from e;
    // missing parts come back empty and clear their fields.
    const FaxLogDetails details = faxLogDetails(ui().fieldText(fl_faxLogComboBox_));
    ui().setFieldText(fl_iFaxNum_, details.faxNumber);
    ui().setFieldText(fl_iDate_, details.date);
    ui().setFieldText(fl_iStatus_, details.status);
    ui().setFieldText(fl_iTo_, details.to);
    ui().setFieldText(fl_iFrom_, details.from);
}

int QuilloraAppDelegate::numberOfRowsInTableView(TableView*) {
    // A list that was never fetched counts as zero rows.
    return _tableViewContents ? static_cast<int>(_tableViewContents->size()) : 0;
}

std::optional<std::string> QuilloraAppDelegate::tableViewObjectValueForTableColumnRow(
    TableView*, std::string_view columnIdentifier, int row) {
    // Negative or out-of-range rows, or no list at all, give no value; otherwise the column
    // identifier picks the cell out of that row's text.
    if (!_tableViewContents || row < 0 ||
        static_cast<std::size_t>(row) >= _tableViewContents->size()) {
        return std::nullopt;
    }
    return faxLogCellValue((*_tableViewContents)[static_cast<std::size_t>(row)], columnIdentifier);
}

}  // namespace quillora
