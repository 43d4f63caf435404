// The fax-log table's model: cells asked for by column identifier, and a burst of
// reloads gathered into one reset.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTableView>
#include <string>
#include <vector>

#include "qt/qt_fax_log_model.h"
#include "qt/qt_strings.h"

namespace quillora::qt {
namespace {

// Both lists share one order: column i of the model shows kTitles[i] in its header and asks the
// source for cells under kIdentifiers[i].
const QStringList kIdentifiers{"dateCol", "faxCol", "statusCol", "attentionCol"};
const QStringList kTitles{"Date", "Fax number", "Status", "Attention"};

// Rows whose cells name the identifier and the row they were asked for; a row of a
// negative number shows empty cells.
struct Rows {
    std::vector<int> rows;
    // Every row index the model passes to the cell reader, so a test can prove that a row was
    // never read.
    std::vector<int> askedRows;

    // Both callbacks capture this, so the Rows object must outlive any use of the source. With
    // rows {7, -1, 9}, column "faxCol" and row 2 give "faxCol:9".
    FaxLogSource source() {
        return {[this] { return static_cast<int>(rows.size()); },
                [this](std::string_view column, int row) -> std::optional<std::string> {
                    askedRows.push_back(row);
                    // A read past the current row count fails the test rather than quietly coming
                    // back empty, so a model that reads a stale row is caught.
                    if (row < 0 || row >= static_cast<int>(rows.size())) {
                        ADD_FAILURE() << "asked for row " << row << " of " << rows.size();
                        return std::nullopt;
                    }
                    if (rows[static_cast<std::size_t>(row)] < 0) {
                        return std::nullopt;
                    }
                    return std::string(column) + ":" +
                           std::to_string(rows[static_cast<std::size_t>(row)]);
                }};
    }
};

TEST(FaxLogModel, EachCellIsAskedForByItsColumnIdentifierAndRow) {
    // Row 1 holds -1, so each of its cells reads as an empty QVariant.
    Rows data{{7, -1, 9}, {}};
    FaxLogModel model(kIdentifiers, kTitles);
    model.setSource(data.source());
    QCoreApplication::processEvents();

    struct Case {
        int row;
        int column;
        QVariant shown;
    };
    const Case cases[] = {
        {0, 0, "dateCol:7"}, {0, 1, "faxCol:7"}, {0, 2, "statusCol:7"}, {0, 3, "attentionCol:7"},
        {2, 1, "faxCol:9"},  {1, 0, QVariant()}, {1, 3, QVariant()},
    };
    ASSERT_EQ(model.rowCount(), 3);
    ASSERT_EQ(model.columnCount(), 4);
    for (const Case& test : cases) {
        SCOPED_TRACE(std::to_string(test.row) + "," + std::to_string(test.column));
        EXPECT_EQ(model.data(model.index(test.row, test.column)), test.shown);
    }
    // Text comes back only for the display role; the edit role of a filled cell is empty.
    EXPECT_EQ(model.data(model.index(0, 0), Qt::EditRole), QVariant());
}

TEST(FaxLogModel, ABurstOfReloadsResetsTheTableOnceWhenTheLoopGetsControl) {
    Rows data;
    FaxLogModel model(kIdentifiers, kTitles);
    QTableView table;
    table.setModel(&model);
    model.setSource(data.source());
    QCoreApplication::processEvents();
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

    // A refresh of many rows reloads the table after every row it adds.
    for (int row = 0; row < 100000; ++row) {
        data.rows.push_back(row);
        // Each call only marks a reset as pending: the row count stays 0 and no modelReset is sent
        // while the loop is held.
        model.scheduleReset();
    }
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(resets.isEmpty());

    // One turn of the loop performs the pending reset once, after which all 100000 rows are
    // counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(resets.size(), 1);
    EXPECT_EQ(model.rowCount(), 100000);
    EXPECT_EQ(model.data(model.index(99999, 2)), "statusCol:99999");
}

TEST(FaxLogModel, RowsThatWentAwayBeforeTheResetAreNotAskedFor) {
    Rows data{{1, 2, 3, 4, 5, 6}, {}};
    FaxLogModel model(kIdentifiers, kTitles);
    model.setSource(data.source());
    QCoreApplication::processEvents();

    data.rows.clear();  // the log was cleared; the reset is still to come
    model.scheduleReset();
    EXPECT_EQ(model.data(model.index(5, 0)), QVariant());
    // The source now has no rows, so the cell of row 5 must come back empty without the reader
    // being called at all.
    EXPECT_TRUE(data.askedRows.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(FaxLogModel, TheHeaderShowsTitlesAndAnswersIdentifiers) {
    FaxLogModel model(kIdentifiers, kTitles);
    for (int column = 0; column < 4; ++column) {
        // The display role gives the title, and ColumnIdentifierRole gives the identifier of the
        // same column.
        EXPECT_EQ(model.headerData(column, Qt::Horizontal).toString(), kTitles[column]);
        EXPECT_EQ(
            model.headerData(column, Qt::Horizontal, FaxLogModel::ColumnIdentifierRole).toString(),
            kIdentifiers[column]);
    }
}

}  // namespace
}  // namespace quillora::qt
