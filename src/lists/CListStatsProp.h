// "Reports" of a list's sheet: three reports of the list, each to view in the browser or to
// export to a file: the messages sent (from the action log), the subscribe and unsubscribe
// requests (the same log) and the subscribers with their follow-up progress. An autoresponder
// offers the first only. The page edits nothing of the list.
//
// The options dialogs of the reports live in the shell, so the page is given them as functions
// (ListReportDialogs); the program's page maker fills them.
#pragma once

#include "datalayer/ActionReportFilters.h"
#include "datalayer/CMailingList.h"
#include "importexport/ReportBase.h"
#include "lists/CListPropertyPage.h"

#include <functional>
#include <memory>
#include <string>

class QPushButton;

// The report file, or "" when cancelled: "Export" with CSV and HTML filters, default ".csv".
std::string AskReportExportFile(QWidget* owner);

struct ListReportDialogs {
    // Each sets the report's filters or sort key and answers true on OK; an empty function
    // counts as Cancel.
    std::function<bool(DataLayer::IActionReportFilters& report, bool isMailingList,
                       QWidget* owner)>
        sentMessagesOptions;
    std::function<bool(DataLayer::IActionReportFilters& report, QWidget* owner)>
        requestsOptions;
    std::function<bool(unsigned& sortKey, QWidget* owner)> subscriberOrder;
    std::function<std::string(QWidget* owner)> chooseExportFile = AskReportExportFile;
};

class CListStatsProp : public CListPropertyPage {
public:
    enum class Section { sentMessages, requests, subscribers };

    CListStatsProp(DataLayer::CMailingList list, bool changed, ListReportDialogs dialogs,
                   QWidget* parent = nullptr);

    bool IsModified() override { return changed_; }
    // Nothing to store.
    void Commit() override {}

    // Asks for the section's options and shows the report in the browser.
    void ViewReport(Section section);
    // Asks for the file and the options and writes the report: HTML for ".html" or ".htm" in
    // any case, semicolon-separated text otherwise.
    void ExportReport(Section section);
    static bool IsHtmlReportPath(const std::string& path);

protected:
    void BuildPage() override;

private:
    void AddSection(Section section, const char* heading, const char* explanation,
                    const char* viewText, const char* exportText);
    std::unique_ptr<ReportDaemon::CReportBase> MakeReport(Section section, bool html) const;
    bool AskOptions(Section section, ReportDaemon::CReportBase& report,
                    ReportDaemon::ReportOptions& options);
    void ShowReportError(const std::exception& error);

    DataLayer::CMailingList list_;
    bool changed_;
    ListReportDialogs dialogs_;
};
