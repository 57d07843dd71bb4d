/*
 * Puts a sort and filter proxy between the source model and the grid, so a row number in the view
 * and one in the model differ once a sort or filter applies. SelectedSourceRows, SourceRow and
 * ViewIndex translate between the two.
 */
#include "gui/status/FilteredReportCtrl.h"

#include <QHeaderView>

bool RunQueuedBatch(DeferredCallQueue& queue)
{
    // The batch is a local copy, so a call queued by one of these calls waits for the next run.
    std::vector<DeferredCallQueue::Call> batch = queue.TakeAll();
    for (DeferredCallQueue::Call& call : batch)
        call();
    return !batch.empty();
}

CFilteredReportCtrl::CFilteredReportCtrl(QAbstractItemModel* source, int sortRole,
                                         QWidget* parent)
    : CReportCtrl(parent), proxy_(new QSortFilterProxyModel(this))
{
    proxy_->setSourceModel(source);
    proxy_->setSortRole(sortRole);
    proxy_->setFilterKeyColumn(-1);
    proxy_->setFilterCaseSensitivity(Qt::CaseInsensitive);
    setModel(proxy_);
    header()->setSectionsMovable(false);
    // Must come before setSortingEnabled, which sorts at once by the indicator's section; section
    // -1 keeps the model's order.
    header()->setSortIndicator(-1, Qt::AscendingOrder);
    setSortingEnabled(true);
}

bool CFilteredReportCtrl::SetFilterText(const QString& text)
{
    if (text == filterText_)
        return false;
    filterText_ = text;
    proxy_->setFilterFixedString(text);
    return true;
}

std::vector<int> CFilteredReportCtrl::SelectedSourceRows() const
{
    std::vector<int> rows;
    for (int row : GetSelectedRowIndexes())
        rows.push_back(proxy_->mapToSource(proxy_->index(row, 0)).row());
    return rows;
}

int CFilteredReportCtrl::SourceRow(const QModelIndex& viewIndex) const
{
    return viewIndex.isValid() ? proxy_->mapToSource(viewIndex).row() : -1;
}

QModelIndex CFilteredReportCtrl::ViewIndex(int sourceRow, int column) const
{
    // Invalid when the filter hides the row.
    return proxy_->mapFromSource(proxy_->sourceModel()->index(sourceRow, column));
}

bool CFilteredReportCtrl::IsEndInView() const
{
    const int rows = proxy_->rowCount();
    if (rows == 0)
        return true;
    // Probes a point 3 pixels above the lower edge; no index there means blank space below the
    // last row.
    const QModelIndex bottom =
        indexAt(QPoint(viewport()->width() / 2, viewport()->height() - 3));
    return !bottom.isValid() || bottom.row() == rows - 1;
}
