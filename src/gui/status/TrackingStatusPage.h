// The click-tracking report as a page of the status view: the quick search filters its links, and
// a restore of the data folder reloads them from the restored file.
#pragma once

#include "gui/services/ApplicationServices.h"

#include <QPointer>
#include <QString>

#include <memory>

class CTrackingReportCtrl;

class CTrackingStatusPage : public IStatusPage {
public:
    CTrackingStatusPage();
    // The report is the status view's once added to its tabs; a report never added is deleted.
    ~CTrackingStatusPage() override;

    QWidget* Widget() override;
    bool SetFilterText(const QString& text) override;
    void Reload() override;

private:
    QPointer<CTrackingReportCtrl> report_;
    QString filterText_;
};

// The factory the program gives the status view.
std::unique_ptr<IStatusPage> CreateClickTrackingPage();
