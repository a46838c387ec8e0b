#pragma once

#include <QAbstractTableModel>

#include <vector>

#include "core/app/app_session.h"
#include "core/editing/row_filter.h"
#include "core/store/cell_colour_table.h"
#include "core/store/host_list.h"

namespace korvan {

// The host list as a table for QTableView: the rows the filter lets
// through, in the list's order (every row while the filter is empty), read
// cell by cell when painted (nothing is copied up front, so 10,000 rows
// cost nothing until they scroll into view), with each cell's colours from
// the cell colour table as its foreground and background. A table row is
// the filter's visible row, not the list's row: hostRow() and tableRow()
// translate. The status cell's tip is AppSession::statusTip().
//
// Changed texts and colours are gathered and told to the view together, at
// flushChanges(): once per batch of check results (the window calls it at
// SessionWindow::checkBatchApplied) and otherwise at the next turn of the
// event loop. A flush emits one dataChanged per changed row, or one over
// the whole table when more than half its rows changed, so that a sweep
// costs the view a few notices a second, not three per host.
//
// The list, the filter, the table and the session must outlive the model.
// GUI thread only.
class HostTableModel final : public QAbstractTableModel, private HostListObserver {
    Q_OBJECT
public:
    // Without a session the status cell has no tip.
    HostTableModel(HostList& hosts, const RowFilter& filter, CellColourTable& colours,
                   const AppSession* session = nullptr, QObject* parent = nullptr);
    ~HostTableModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The list's row behind a row of the table, as the view has seen it; -1
    // for a row the list no longer has.
    int hostRow(int row) const;
    // The table row that shows a row of the list; -1 when the filter hides
    // it.
    int tableRow(int hostRow) const;
    // The filter's rows changed: the table is laid out anew (a reset, which
    // costs the same for ten rows as for 100,000) and the selection marked
    // again.
    void visibleRowsChanged();
    // Tells the view of every row whose cells changed since the last flush.
    void flushChanges();

signals:
    // The core changed which rows are selected, or wants a row in view.
    void hostSelectionChanged();
    void rowToShow(int row);
    void repaintRequested();

private:
    // HostListObserver: the list has changed already; the view is told in
    // the begin/end pairs it expects, with the row count it has seen kept
    // apart from the list's.
    void rowsInserted(int first, int count) override;
    void rowsRemoved(int first, int count) override;
    void rowsRenumbered(const RowRenumbering& renumbering) override;
    void rowsChanged(int first, int last) override;
    void cellChanged(int row, int column) override;
    void selectionChanged() override;
    void ensureVisibleRequested(int row) override;
    void redrawRequested() override;

    // The list's row has a changed cell: it is told at the next flush.
    void rowDirty(int row);
    void remember(int row);

    HostList& hosts;
    const RowFilter& filter;
    CellColourTable& colours;
    const AppSession* session;
    int shownRows;
    // The list's rows changed since the last flush, each once, numbered as
    // the list numbers them now; `dirtyMark` by row says which are in.
    std::vector<int> dirtyRows;
    std::vector<bool> dirtyMark;
    bool flushQueued = false;
    // Rows the list has inserted (count > 0) or removed (count < 0) but the
    // view has not yet been told of: while it is told that they are about
    // to change, it must still read the rows it knows.
    struct Pending {
        int first = 0;
        int count = 0;
    } pending;
};

}  // namespace korvan
