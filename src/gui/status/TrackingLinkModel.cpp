/*
 * Serves a borrowed link collection to Qt views, reading each cell from it on request.
 * CTrackingReportCtrl calls ShowLinks with null before it replaces or destroys the editor that
 * owns the links, so that links_ never dangles.
 */
#include "gui/status/TrackingLinkModel.h"

TrackingLinkModel::TrackingLinkModel(QObject* parent) : QAbstractTableModel(parent) {}

void TrackingLinkModel::ShowLinks(const LinkTracker::CLinkCollection* links)
{
    // The reset is needed even for an unchanged pointer: after an edit CTrackingReportCtrl passes
    // the same collection again, and the views must reread its rows and count.
    beginResetModel();
    links_ = links;
    endResetModel();
}

int TrackingLinkModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !links_ ? 0 : links_->GetCount();
}

int TrackingLinkModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Columns;
}

// The clicks as a number, so that they sort as numbers.
QVariant TrackingLinkModel::data(const QModelIndex& index, int role) const
{
    if (!links_ || !index.isValid() || index.row() >= links_->GetCount() ||
        (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const LinkTracker::CLink& link = links_->LinkAt(index.row());
    switch (index.column()) {
    case Id:
        return QString::fromStdString(link.GetId());
    case Url:
        return QString::fromStdString(link.GetUrl());
    case Clicks:
        return link.GetClicks();
    default:
        return {};
    }
}

QVariant TrackingLinkModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Indexed by section, so the titles must keep the order of Column.
    static const char* const kTitles[] = {"Link ID", "URL", "Clicks"};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= Columns)
        return QAbstractTableModel::headerData(section, orientation, role);
    return QString(kTitles[section]);
}
