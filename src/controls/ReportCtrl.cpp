#include "controls/ReportCtrl.h"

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

void PaintEmptyText(QAbstractItemView& view, const QString& text)
{
    QPainter painter(view.viewport());
    QRect area = view.viewport()->rect().adjusted(0, 10, 0, 0);
    painter.fillRect(view.viewport()->rect(), view.palette().color(QPalette::Base));
    painter.setPen(view.palette().color(QPalette::Text));
    painter.drawText(area, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
}

std::vector<int> SelectedRows(const QAbstractItemView& view)
{
    std::vector<int> rows;
    for (const QModelIndex& index : view.selectionModel()->selectedIndexes()) {
        if (std::find(rows.begin(), rows.end(), index.row()) == rows.end())
            rows.push_back(index.row());
    }
    return rows;
}

void SelectOnly(QAbstractItemView& view, const std::vector<int>& rows)
{
    QItemSelectionModel* selection = view.selectionModel();
    selection->clearSelection();
    for (int row : rows) {
        QModelIndex index = view.model()->index(row, 0);
        if (index.isValid())
            selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

} // namespace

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

CReportCtrl::CReportCtrl(QWidget* parent) : QTreeView(parent)
{
    setRootIsDecorated(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    ShadeOddRows(*this);
}

int CReportCtrl::RowCount() const
{
    return model() ? model()->rowCount() : 0;
}

void CReportCtrl::SetFocusedRow(int row)
{
    if (row >= 0 && row < RowCount())
        selectionModel()->setCurrentIndex(model()->index(row, 0), QItemSelectionModel::NoUpdate);
    setFocus();
}

int CReportCtrl::GetFocusedRowIndex() const
{
    QModelIndex current = model() ? currentIndex() : QModelIndex();
    return current.isValid() ? current.row() : -1;
}

void CReportCtrl::SelectAll()
{
    std::vector<int> rows(static_cast<size_t>(RowCount()));
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<int>(i);
    SelectRows(rows);
}

void CReportCtrl::SelectRow(int row)
{
    SelectRows({row});
    SetFocusedRow(row);
}

void CReportCtrl::SelectRows(const std::vector<int>& rows)
{
    UpdateLock lock(*this);
    SelectOnly(*this, rows);
}

std::vector<int> CReportCtrl::GetSelectedRowIndexes() const
{
    return SelectedRows(*this);
}

int CReportCtrl::GetRowAfterDeletion() const
{
    return RowAfterDeletion(GetSelectedRowIndexes(), RowCount());
}

void CReportCtrl::paintEvent(QPaintEvent* event)
{
    QTreeView::paintEvent(event);
    if (RowCount() == 0)
        PaintEmptyText(*this, emptyText_);
}

void CReportCtrl::SetEmptyText(const QString& text)
{
    emptyText_ = text;
    viewport()->update();
}

CReportCtrl::UpdateLock::UpdateLock(CReportCtrl& control) : control_(control)
{
    control_.setUpdatesEnabled(false);
}

CReportCtrl::UpdateLock::~UpdateLock()
{
    End();
}

void CReportCtrl::UpdateLock::End()
{
    if (ended_)
        return;
    ended_ = true;
    control_.setUpdatesEnabled(true);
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
