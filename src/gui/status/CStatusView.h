// The lower pane of the main window: the caption "Status", the quick search and four tabs: the
// incoming mail report, the outgoing mail report, the event log and the click-tracking report.
// The quick search filters every page, each only when the text differs from the page's own.
#pragma once

#include "gui/services/ApplicationServices.h"

#include <QWidget>

#include <memory>

class CEventLogCtrl;
class CIncomingMailReportCtrl;
class COutgoingMailReportCtrl;
class IncomingMailManager;
class QLineEdit;
class QTabWidget;
namespace DataLayer {
class CMailingLists;
class ITemplateStore;
}
namespace JobDaemon {
class JobManager;
}

// The engine objects the reports follow; a report whose source is missing is left out.
struct StatusViewSources {
    IncomingMailManager* incoming = nullptr;
    JobDaemon::JobManager* jobs = nullptr;
    DataLayer::CMailingLists* lists = nullptr;
    DataLayer::ITemplateStore* templates = nullptr;
};

class CStatusView : public QWidget {
public:
    enum Tab { IncomingTab, OutgoingTab, EventLogTab, ClickTrackingTab };

    CStatusView(const StatusViewSources& sources, const ApplicationServices& services,
                QWidget* parent);
    ~CStatusView() override;

    // After a restore of the data folder: the incoming mail report and the event log emptied,
    // the click-tracking page reloaded; the outgoing mail report follows its live report.
    void ResetPages();
    // The quick search's text went to each page whose filter differs; the pages so changed.
    int ApplyQuickSearch();

    CIncomingMailReportCtrl* IncomingReport() const { return incoming_; }
    COutgoingMailReportCtrl* OutgoingReport() const { return outgoing_; }
    CEventLogCtrl* EventLog() const { return eventLog_; }
    QTabWidget* Tabs() const { return tabs_; }
    QLineEdit* QuickSearch() const { return quickSearch_; }
    // The frame's splitter may shrink the view to a sliver.
    QSize minimumSizeHint() const override { return {0, 0}; }

private:
    void AddPage(Tab tab, QWidget* page, const char* caption);

    QLineEdit* quickSearch_;
    QTabWidget* tabs_;
    CIncomingMailReportCtrl* incoming_ = nullptr;
    COutgoingMailReportCtrl* outgoing_ = nullptr;
    CEventLogCtrl* eventLog_;
    std::unique_ptr<IStatusPage> clickTracking_;
};
