// The fax log from the stand-in service into the controller's rows and cells.

#include "e2e_fixture.h"

namespace quillora::testing {
namespace {

// Checks the fax log from the service's records to the table's rows, logged in as the demo user
// for each test.
class FaxLogTest : public ServiceTest {
protected:
    void SetUp() override {
        // The login is stored before each test, so fl_faxLogUpdate sends its request under the
        // demo login name.
        h.storeLogin(StandInService::kDemoLoginName, StandInService::kDemoPassword,
                     StandInService::kDemoUserID);
    }
    // Reads the table back through the same data-source calls the window uses: one inner vector
    // per row, cells in the order date, fax, status, attention. A cell without a value stays
    // std::nullopt rather than becoming an empty string.
    std::vector<std::vector<std::optional<std::string>>> cells() {
        std::vector<std::vector<std::optional<std::string>>> table;
        for (int row = 0; row < h.controller.numberOfRowsInTableView(nullptr); ++row) {
            std::vector<std::optional<std::string>> cellsOfRow;
            for (const char* column : {"dateCol", "faxCol", "statusCol", "attentionCol"}) {
                cellsOfRow.push_back(
                    h.controller.tableViewObjectValueForTableColumnRow(nullptr, column, row));
            }
            table.push_back(cellsOfRow);
        }
        return table;
    }
};

using Cells = std::vector<std::vector<std::optional<std::string>>>;
// A row whose four cells all lack a value. The tests expect this for a record or an empty piece of
// a reply that gives no cells.
const std::vector<std::optional<std::string>> kEmptyRow(4, std::nullopt);

TEST_F(FaxLogTest, TheRefreshShowsOneRowPerRecordAndReloadsAfterEach) {
    service.setFaxLog(StandInService::kDemoLoginName,
                      {"1&date=12/01&fax=2125551212&status=Sent&att=Bob&pages=2",
                       "2&date=12/02&fax=&status=Failed&att=Ann&pages=1&ref=x=y",
                       "3&date=12/03&fax=03&status=Queued&att=Cy"});
    // Three records give three rows. The empty fax field is shown as "NONE", and the third record
    // gives a row with no values.
    h.controller.fl_faxLogUpdate(nullptr);

    EXPECT_EQ(cells(), (Cells{{"12/01", "2125551212", "Sent", "Bob"},
                              {"12/02", "NONE", "Failed", "Ann"},
                              kEmptyRow}));
    // One table reload per record, as the test's name says: three records, three reloads.
    EXPECT_EQ(h.window.tableReloads(), 3);
    EXPECT_EQ(h.window.hidden("busyIndicator"), true);
    EXPECT_FALSE(h.window.busyAnimating());
    const auto requests = service.requestsTo(kFaxLogPath);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(valueOf(requests[0], "UserID"), StandInService::kDemoLoginName);

    h.controller.clearFaxLog(nullptr);
    EXPECT_EQ(cells(), Cells{});
    // The clear reloads once more, so the count goes from 3 to 4.
    EXPECT_EQ(h.window.tableReloads(), 4) << "the clear shows the empty table";
}

TEST_F(FaxLogTest, RepliesWithoutRecordsOrWithoutTheCode) {
    service.setFaxLog(StandInService::kDemoLoginName,
                      {"1&date=12/01&fax=2125551212&status=Sent&att=Bob&pages=2"});
    h.controller.fl_faxLogUpdate(nullptr);
    const Cells one = cells();
    ASSERT_EQ(one.size(), 1u);

    // None of these replies changes the rows: a code followed by "=0", a leading blank, an empty
    // reply, or a page that is not a fax log at all.
    for (const char* reply : {"OK.FaxLog=0", " OK.FaxLog,1&a=b", "", "<html>error</html>"}) {
        service.setFixedReply(std::string(kFaxLogPath), reply);
        h.controller.fl_faxLogUpdate(nullptr);
        EXPECT_EQ(cells(), one) << "[" << reply << "] leaves the rows";
    }
    EXPECT_TRUE(h.log.contains("FaxLog is empty!"));

    const struct {
        const char* reply;
        std::size_t rows;
    } rebuilt[] = {{"OK.FaxLog,", 1}, {"OK.FaxLog,,", 2}, {"OK.FaxLog,OK.FaxLog", 0}};
    for (const auto& c : rebuilt) {
        service.setFixedReply(std::string(kFaxLogPath), c.reply);
        const int reloadsBefore = h.window.tableReloads();
        h.controller.fl_faxLogUpdate(nullptr);
        EXPECT_EQ(cells(), Cells(c.rows, kEmptyRow)) << c.reply;
        // At least one reload per rebuild, so the table shows the new rows even when there are
        // none.
        EXPECT_GE(h.window.tableReloads(), reloadsBefore + 1) << c.reply;
    }
}

}  // namespace
}  // namespace quillora::testing
