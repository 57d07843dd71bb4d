// Bases of the application's grids: CReportCtrl, a tree view used as a flat grid, CReportTable,
// a table view for very long lists, and CListCtrlEx, a plain list view. Both shade odd rows, work with row indexes rather than model
// indexes, and say so in words when they have no rows.
#pragma once

#include <QListView>
#include <QString>
#include <QTableView>
#include <QTreeView>

#include <vector>

inline constexpr const char* kReportEmptyText = "There are no items to show.";
inline constexpr const char* kListEmptyText = "There are no items in this view.";

// The row to select once the selected rows are gone: the row that followed the deleted block
// (counted after the deletion), else the row before it, else -1.
int RowAfterDeletion(std::vector<int> selectedRows, int rowCount);

// Suspends repainting of a grid around bulk changes of rows; may be ended early.
class GridUpdateLock {
public:
    explicit GridUpdateLock(QWidget& control);
    ~GridUpdateLock();
    GridUpdateLock(const GridUpdateLock&) = delete;
    GridUpdateLock& operator=(const GridUpdateLock&) = delete;
    void End();

private:
    QWidget& control_;
    bool ended_ = false;
};

// What the application's grids share over their view: rows by index, selection, the empty text.
template <typename View>
class RowGrid : public View {
public:
    using UpdateLock = GridUpdateLock;

    explicit RowGrid(QWidget* parent = nullptr);

    int RowCount() const;
    // Shown while the grid has no rows; the general text until set.
    void SetEmptyText(const QString& text);
    QString EmptyText() const { return emptyText_; }
    // Makes that row current when it exists; in every case takes the keyboard focus.
    void SetFocusedRow(int row);
    int GetFocusedRowIndex() const;
    void SelectAll();
    void SelectRow(int row);
    void SelectRows(const std::vector<int>& rows);
    // In the order the rows were selected.
    std::vector<int> GetSelectedRowIndexes() const;
    int GetRowAfterDeletion() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString emptyText_ = kReportEmptyText;
};

extern template class RowGrid<QTreeView>;
extern template class RowGrid<QTableView>;

class CReportCtrl : public RowGrid<QTreeView> {
public:
    explicit CReportCtrl(QWidget* parent = nullptr);
};

// The same grid over a table view, whose rows cost it nothing each: for lists of a million rows,
// where a tree view lays out an item per row at every change of their number.
class CReportTable : public RowGrid<QTableView> {
public:
    explicit CReportTable(QWidget* parent = nullptr);
};

class CListCtrlEx : public QListView {
public:
    explicit CListCtrlEx(QWidget* parent = nullptr);

    // Shown when the list has no rows; the general text when empty.
    QString emptyText;
    QString EffectiveEmptyText() const;

    std::vector<int> GetSelectedRowIndexes() const;
    void SelectRow(int row);

protected:
    void paintEvent(QPaintEvent* event) override;
};
