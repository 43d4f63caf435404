#pragma once

// The fax-log table's model: it asks its source, the controller, for the row count and
// for each cell by column identifier, as the table paints.

#include <QAbstractTableModel>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillora::qt {

struct FaxLogSource {
    std::function<int()> rowCount;
    // The text of one cell, or nothing for an empty cell.
    std::function<std::optional<std::string>(std::string_view columnIdentifier, int row)> cell;
};

class FaxLogModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    // headerData() answers a column's identifier under this role.
    static constexpr int ColumnIdentifierRole = Qt::UserRole;

    FaxLogModel(const QStringList& columnIdentifiers, const QStringList& columnTitles,
                QObject* parent = nullptr);

    void setSource(FaxLogSource source);

    // The controller reloads the table after every row it adds, so a refresh of many
    // rows would reset the view once per row. Reloads are therefore gathered into one
    // reset that runs when the event loop next gets control.
    void scheduleReset();
    bool isResetPending() const { return resetPending_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    void resetNow();

    std::vector<std::string> identifiers_;
    QStringList titles_;
    FaxLogSource source_;
    // The row count the view was last told about; the source may already hold more or
    // fewer rows while a reset is pending.
    int rows_ = 0;
    bool resetPending_ = false;
};

}  // namespace quillora::qt
