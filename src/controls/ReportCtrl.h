// Bases of the application's grids: CReportCtrl, a tree view used as a flat grid, and
// CListCtrlEx, a plain list view. Both shade odd rows, work with row indexes rather than model
// indexes, and say so in words when they have no rows.
#pragma once

#include <QListView>
#include <QString>
#include <QTreeView>

#include <vector>

inline constexpr const char* kReportEmptyText = "There are no items to show.";
inline constexpr const char* kListEmptyText = "There are no items in this view.";

// The row to select once the selected rows are gone: the row that followed the deleted block
// (counted after the deletion), else the row before it, else -1.
int RowAfterDeletion(std::vector<int> selectedRows, int rowCount);

class CReportCtrl : public QTreeView {
public:
    explicit CReportCtrl(QWidget* parent = nullptr);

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

    // Suspends repainting around bulk changes of rows; may be ended early.
    class UpdateLock {
    public:
        explicit UpdateLock(CReportCtrl& control);
        ~UpdateLock();
        UpdateLock(const UpdateLock&) = delete;
        UpdateLock& operator=(const UpdateLock&) = delete;
        void End();

    private:
        CReportCtrl& control_;
        bool ended_ = false;
    };

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString emptyText_ = kReportEmptyText;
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
