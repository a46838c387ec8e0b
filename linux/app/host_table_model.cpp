#include "linux/app/host_table_model.h"

#include <QBrush>

#include "core/forms/main_window_layout.h"
#include "linux/app/qt_text.h"

namespace korvan {

HostTableModel::HostTableModel(HostList& hostList, const RowFilter& rowFilter,
                               CellColourTable& colourTable, QObject* parent)
    : QAbstractTableModel(parent),
      hosts(hostList),
      filter(rowFilter),
      colours(colourTable),
      shownRows(rowFilter.active() ? rowFilter.visibleCount() : hostList.rowCount()) {
    hosts.addObserver(this);
    colours.setObserver([this](int row, int column) { colourChanged(row, column); });
}

HostTableModel::~HostTableModel() {
    colours.setObserver({});
    hosts.removeObserver(this);
}

int HostTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : shownRows;
}

int HostTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

int HostTableModel::hostRow(int row) const {
    if (filter.active()) return filter.modelRow(row);
    if (pending.count == 0 || row < pending.first) return row;
    if (pending.count > 0) return row + pending.count;
    return row < pending.first - pending.count ? -1 : row + pending.count;
}

int HostTableModel::tableRow(int row) const {
    if (filter.active()) return filter.visibleRow(row);
    return row >= 0 && row < shownRows ? row : -1;
}

void HostTableModel::visibleRowsChanged() {
    beginResetModel();
    pending = {};
    shownRows = filter.active() ? filter.visibleCount() : hosts.rowCount();
    endResetModel();
    // A reset forgets the view's selection.
    emit hostSelectionChanged();
}

QVariant HostTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= shownRows) return {};
    const int row = hostRow(index.row());
    if (row < 0) return {};
    switch (role) {
        case Qt::DisplayRole:
            return fromGbk(hosts.cellText(row, index.column()));
        case Qt::ForegroundRole:
            return QBrush(qtColour(colours.lookup(row, index.column()).text));
        case Qt::BackgroundRole:
            return QBrush(qtColour(colours.lookup(row, index.column()).background));
        default:
            return {};
    }
}

QVariant HostTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    auto columns = hostListColumns();
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= static_cast<int>(columns.size()))
        return {};
    return qtText(columns[static_cast<size_t>(section)].title);
}

Qt::ItemFlags HostTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;  // no in-place editing, no check boxes
}

void HostTableModel::rowsInserted(int first, int count) {
    // While the filter is on, its own notice covers the list's new and
    // removed rows.
    if (count <= 0 || filter.active()) return;
    pending = {first, count};
    beginInsertRows({}, first, first + count - 1);
    pending = {};
    shownRows += count;
    endInsertRows();
}

void HostTableModel::rowsRemoved(int first, int count) {
    if (count <= 0 || filter.active()) return;
    pending = {first, -count};
    beginRemoveRows({}, first, first + count - 1);
    pending = {};
    shownRows -= count;
    endRemoveRows();
}

void HostTableModel::rowsChanged(int first, int last) {
    // The changed rows may lie anywhere among the table's; the view
    // repaints only what is on screen either way.
    if (filter.active()) {
        first = 0;
        last = shownRows - 1;
    }
    last = std::min(last, shownRows - 1);
    if (first > last) return;
    emit dataChanged(index(first, 0), index(last, kColumnCount - 1));
}

void HostTableModel::cellChanged(int row, int column) {
    row = tableRow(row);
    if (row < 0 || row >= shownRows) return;
    emit dataChanged(index(row, column), index(row, column), {Qt::DisplayRole});
}

void HostTableModel::selectionChanged() { emit hostSelectionChanged(); }

void HostTableModel::ensureVisibleRequested(int row) {
    row = tableRow(row);
    if (row >= 0 && row < shownRows) emit rowToShow(row);
}

void HostTableModel::redrawRequested() { emit repaintRequested(); }

void HostTableModel::colourChanged(int row, int column) {
    row = tableRow(row);
    if (row < 0 || row >= shownRows || column < 0 || column >= kColumnCount) return;
    emit dataChanged(index(row, column), index(row, column),
                     {Qt::ForegroundRole, Qt::BackgroundRole});
}

}  // namespace korvan
