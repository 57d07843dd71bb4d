/*
 * Forwards the status view's calls to a report widget that its parent may delete first; report_
 * then becomes null, and filtering and reloading do nothing.
 */
#include "gui/status/TrackingStatusPage.h"

#include "gui/status/TrackingReportCtrl.h"

#include <QSortFilterProxyModel>

CTrackingStatusPage::CTrackingStatusPage() : report_(new CTrackingReportCtrl) {}

CTrackingStatusPage::~CTrackingStatusPage()
{
    if (report_ && !report_->parent())
        delete report_.data();
}

QWidget* CTrackingStatusPage::Widget()
{
    return report_.data();
}

bool CTrackingStatusPage::SetFilterText(const QString& text)
{
    if (!report_ || text == filterText_)
        return false;
    filterText_ = text;
    // A fixed string matches literally, so the dots and question marks of a URL are plain
    // characters.
    report_->Filter()->setFilterFixedString(text);
    return true;
}

void CTrackingStatusPage::Reload()
{
    if (report_)
        report_->Reload();
}

std::unique_ptr<IStatusPage> CreateClickTrackingPage()
{
    return std::make_unique<CTrackingStatusPage>();
}
