/*
 * Gives tree, table and list views the same row handling: shaded rows, selection by row number and
 * a text shown in place of an empty model. The free functions at the top work on any item view;
 * the RowGrid template wraps them for the tree and the table, and CListCtrlEx calls them directly.
 * Selections are read and written as ranges through the view's selection model, while the focused
 * row is its current index and moves separately. Row numbers out of range are dropped rather than
 * passed on to the model.
 */
#include "controls/ReportCtrl.h"

#include <QHeaderView>
#include <QItemSelection>
#include <QPainter>

#include <algorithm>

namespace {

const QColor kShadedRow(245, 245, 245);

void ShadeOddRows(QAbstractItemView& view)
{
    view.setAlternatingRowColors(true);
    QPalette palette = view.palette();
    palette.setColor(QPalette::AlternateBase, kShadedRow);
    view.setPalette(palette);
}

// Must run inside the view's paintEvent, since Qt lets a widget be painted only there. The fill
// covers whatever the view has just drawn.
void PaintEmptyText(QAbstractItemView& view, const QString& text)
{
    QPainter painter(view.viewport());
    QRect area = view.viewport()->rect().adjusted(0, 10, 0, 0);
    painter.fillRect(view.viewport()->rect(), view.palette().color(QPalette::Base));
    painter.setPen(view.palette().color(QPalette::Text));
    painter.drawText(area, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
}

// Row by row along the selection's ranges, each row once: linear in the rows selected, so that
// all of a million rows come back at once.
std::vector<int> SelectedRows(const QAbstractItemView& view)
{
    std::vector<int> rows;
    if (!view.model())
        return rows;
    // One flag for each row of the model: ranges can cover different columns of the same row,
    // which would otherwise be returned twice.
    std::vector<bool> seen(static_cast<std::size_t>(view.model()->rowCount()));
    for (const QItemSelectionRange& range : view.selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            if (row >= 0 && static_cast<std::size_t>(row) < seen.size() && !seen[row]) {
                seen[static_cast<std::size_t>(row)] = true;
                rows.push_back(row);
            }
        }
    }
    // The rows come in the order of the ranges, which need not be ascending.
    return rows;
}

// Runs of following rows go in as one range each, so selecting every row is one range.
void SelectOnly(QAbstractItemView& view, const std::vector<int>& rows)
{
    QItemSelectionModel* selectionModel = view.selectionModel();
    QAbstractItemModel* model = view.model();
    if (!model || !selectionModel)
        return;
    const int rowCount = model->rowCount();
    const int lastColumn = std::max(0, model->columnCount() - 1);
    QItemSelection selection;
    for (std::size_t first = 0; first < rows.size();) {
        // Extends the run while each row is one more than the row before it: 2, 3, 4, 7 gives the
        // ranges 2 to 4 and 7 to 7. Unsorted rows still work but make more ranges.
        std::size_t end = first + 1;
        while (end < rows.size() && rows[end] == rows[end - 1] + 1)
            ++end;
        // Cuts the run to the rows the model has: with 5 rows, a run of 3 to 8 becomes 3 to 4, and
        // a run wholly outside ends with top above bottom and is skipped.
        const int top = std::max(rows[first], 0);
        const int bottom = std::min(rows[end - 1], rowCount - 1);
        if (top <= bottom)
            selection.select(model->index(top, 0), model->index(bottom, lastColumn));
        first = end;
    }
    // Replaces the old selection in one step; an empty list of rows just clears it.
    selectionModel->select(selection, QItemSelectionModel::ClearAndSelect);
}

} // namespace

// Gives the row to focus once the selected rows are gone, numbered as after the deletion. With 2,
// 3 and 5 selected of 8 rows, old row 6 follows the last one and moves up by three, so the answer
// is 3. With 6 and 7 selected nothing follows, so it is row 5, just above the first. Each row must
// be listed once, as the count is subtracted.
int RowAfterDeletion(std::vector<int> selectedRows, int rowCount)
{
    if (selectedRows.empty())
        return -1;
    std::sort(selectedRows.begin(), selectedRows.end());
    const int first = selectedRows.front();
    const int last = selectedRows.back();
    const int count = static_cast<int>(selectedRows.size());
    if (last + 1 < rowCount)
        return last + 1 - count;
    if (first - 1 >= 0)
        return first - 1;
    return -1;
}

GridUpdateLock::GridUpdateLock(QWidget& control) : control_(control)
{
    control_.setUpdatesEnabled(false);
}

GridUpdateLock::~GridUpdateLock()
{
    End();
}

void GridUpdateLock::End()
{
    // End may be called early, and the destructor calls it again; only the first call turns
    // updates back on.
    if (ended_)
        return;
    ended_ = true;
    control_.setUpdatesEnabled(true);
}

template <typename View> RowGrid<View>::RowGrid(QWidget* parent) : View(parent)
{
    this->setSelectionBehavior(QAbstractItemView::SelectRows);
    this->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ShadeOddRows(*this);
}

template <typename View> int RowGrid<View>::RowCount() const
{
    return this->model() ? this->model()->rowCount() : 0;
}

template <typename View> void RowGrid<View>::SetFocusedRow(int row)
{
    // NoUpdate moves the current index and leaves the selection as it is. A row out of range moves
    // nothing, but the view still takes the keyboard focus.
    if (row >= 0 && row < RowCount())
        this->selectionModel()->setCurrentIndex(this->model()->index(row, 0),
                                                QItemSelectionModel::NoUpdate);
    this->setFocus();
}

template <typename View> int RowGrid<View>::GetFocusedRowIndex() const
{
    QModelIndex current = this->model() ? this->currentIndex() : QModelIndex();
    return current.isValid() ? current.row() : -1;
}

// One range, however many rows.
template <typename View> void RowGrid<View>::SelectAll()
{
    UpdateLock lock(*this);
    if (RowCount() == 0) {
        this->clearSelection();
        return;
    }
    const int lastColumn = std::max(0, this->model()->columnCount() - 1);
    this->selectionModel()->select(
        QItemSelection(this->model()->index(0, 0), this->model()->index(RowCount() - 1, lastColumn)),
        QItemSelectionModel::ClearAndSelect);
}

template <typename View> void RowGrid<View>::SelectRow(int row)
{
    // Selects first, then moves the focus, which does not disturb the new selection.
    SelectRows({row});
    SetFocusedRow(row);
}

template <typename View> void RowGrid<View>::SelectRows(const std::vector<int>& rows)
{
    UpdateLock lock(*this);
    SelectOnly(*this, rows);
}

template <typename View> std::vector<int> RowGrid<View>::GetSelectedRowIndexes() const
{
    return SelectedRows(*this);
}

template <typename View> int RowGrid<View>::GetRowAfterDeletion() const
{
    return RowAfterDeletion(GetSelectedRowIndexes(), RowCount());
}

template <typename View> void RowGrid<View>::paintEvent(QPaintEvent* event)
{
    View::paintEvent(event);
    if (RowCount() == 0)
        PaintEmptyText(*this, emptyText_);
}

template <typename View> void RowGrid<View>::SetEmptyText(const QString& text)
{
    emptyText_ = text;
    // The text is painted on the viewport, so that is what needs repainting, not the view's frame.
    this->viewport()->update();
}

// The member bodies are in this file, so each view type that RowGrid serves is instantiated here.
template class RowGrid<QTreeView>;
template class RowGrid<QTableView>;

CReportCtrl::CReportCtrl(QWidget* parent) : RowGrid<QTreeView>(parent)
{
    setRootIsDecorated(false);
}

// Looks like the tree-view grids: no grid lines, no row numbers, rows of one height.
CReportTable::CReportTable(QWidget* parent) : RowGrid<QTableView>(parent)
{
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setStretchLastSection(true);
}

CListCtrlEx::CListCtrlEx(QWidget* parent) : QListView(parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    ShadeOddRows(*this);
}

QString CListCtrlEx::EffectiveEmptyText() const
{
    return emptyText.isEmpty() ? QString(kListEmptyText) : emptyText;
}

std::vector<int> CListCtrlEx::GetSelectedRowIndexes() const
{
    return SelectedRows(*this);
}

void CListCtrlEx::SelectRow(int row)
{
    // A row out of range leaves nothing selected and the current index where it was.
    SelectOnly(*this, {row});
    if (row >= 0 && model() && row < model()->rowCount())
        selectionModel()->setCurrentIndex(model()->index(row, 0), QItemSelectionModel::NoUpdate);
}

void CListCtrlEx::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
    if (!model() || model()->rowCount() == 0)
        PaintEmptyText(*this, EffectiveEmptyText());
}
