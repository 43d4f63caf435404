/*
 * Serves a table view from a pair of source callbacks. `rows_` holds the count the view was last
 * told, and only `resetNow` changes it; `scheduleReset` queues at most one such reset per
 * event-loop turn. `data()` checks both `rows_` and the source's live count, so a view asking
 * between a change and its reset gets an empty value. Headers give titles for display and
 * identifiers under `ColumnIdentifierRole`.
 */
#include "qt/qt_fax_log_model.h"

#include "qt/qt_strings.h"

namespace quillora::qt {

FaxLogModel::FaxLogModel(const QStringList& columnIdentifiers, const QStringList& columnTitles,
                         QObject* parent)
    : QAbstractTableModel(parent), titles_(columnTitles) {
    for (const QString& identifier : columnIdentifiers) {
        // Converted to UTF-8 once here; `data()` picks the identifier by column index.
        identifiers_.push_back(toStdString(identifier));
    }
}

void FaxLogModel::setSource(FaxLogSource source) {
    source_ = std::move(source);
    scheduleReset();
}

void FaxLogModel::scheduleReset() {
    if (resetPending_) {
        return;
    }
    // Set before queueing, so later calls add nothing until `resetNow` runs; `resetNow` clears it
    // first, so a call made during a reset queues another.
    resetPending_ = true;
    QMetaObject::invokeMethod(this, &FaxLogModel::resetNow, Qt::QueuedConnection);
}

void FaxLogModel::resetNow() {
    resetPending_ = false;
    beginResetModel();
    // A source with no `rowCount` gives zero rows, and a negative count is clamped to 0.
    rows_ = source_.rowCount ? std::max(0, source_.rowCount()) : 0;
    endResetModel();
}

int FaxLogModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int FaxLogModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(identifiers_.size());
}

QVariant FaxLogModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || !source_.cell ||
        index.column() >= columnCount()) {
        return {};
    }
    // Between a change of the rows and the pending reset the view may still ask for a
    // row that the source no longer has.
    if (index.row() >= rows_ || index.row() >= source_.rowCount()) {
        return {};
    }
    const std::optional<std::string> text =
        source_.cell(identifiers_[static_cast<std::size_t>(index.column())], index.row());
    return text ? QVariant(toQString(*text)) : QVariant();
}

QVariant FaxLogModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    if (role == ColumnIdentifierRole) {
        return toQString(identifiers_[static_cast<std::size_t>(section)]);
    }
    if (role == Qt::DisplayRole) {
        // `value()` gives an empty title when there are fewer titles than identifiers.
        return titles_.value(section);
    }
    return {};
}

}  // namespace quillora::qt
