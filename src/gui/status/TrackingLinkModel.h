// The rows of the Click-Tracking tab: one per tracked link of the list presenter, its name, URL
// and clicks read from the links as they are when a row is shown or sorted, so that the tab keeps
// no second copy of links that may number hundreds of thousands.
#pragma once

#include "clicktracking/LinkCollection.h"

#include <QAbstractTableModel>

class TrackingLinkModel : public QAbstractTableModel {
public:
    enum Column { Id, Url, Clicks, Columns };

    explicit TrackingLinkModel(QObject* parent = nullptr);

    // Shows `links` (null: none), which must stay as they are until the next call.
    void ShowLinks(const LinkTracker::CLinkCollection* links);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const LinkTracker::CLinkCollection* links_ = nullptr;
};
