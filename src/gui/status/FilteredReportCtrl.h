// A report grid over a model of its own through a sort and filter proxy: the header sorts by the
// model's sort role (none until the user clicks a header, so rows stand in the model's order),
// and the status view's quick search sets the filter text, which keeps the rows holding that
// text in any column, case-insensitively.
#pragma once

#include "controls/DeferredCallQueue.h"
#include "controls/ReportCtrl.h"

#include <QSortFilterProxyModel>

#include <vector>

// Runs every call queued so far, in order, in one go: a report's tick applies a whole batch at
// once, without giving up the GUI thread between calls. True when any call ran.
bool RunQueuedBatch(DeferredCallQueue& queue);

class CFilteredReportCtrl : public CReportCtrl {
public:
    CFilteredReportCtrl(QAbstractItemModel* source, int sortRole, QWidget* parent);

    // False, and nothing done, when the text is the current one.
    bool SetFilterText(const QString& text);
    QString FilterText() const { return filterText_; }
    // The model rows of the selected rows, in the order of selection.
    std::vector<int> SelectedSourceRows() const;
    int SourceRow(const QModelIndex& viewIndex) const;
    QModelIndex ViewIndex(int sourceRow, int column = 0) const;
    // The last row is in view, or the grid has no rows or does not fill its window.
    bool IsEndInView() const;

protected:
    QSortFilterProxyModel* Proxy() const { return proxy_; }

private:
    QSortFilterProxyModel* proxy_;
    QString filterText_;
};
