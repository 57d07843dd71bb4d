/*
 * Connects the list sheet to pages and dialogs it does not create itself. Registration hands the
 * sheet one maker function per page; the reports maker builds its page with a set of callbacks
 * that open the report dialogs. The page thus needs no knowledge of the dialog classes.
 */
#include "program/ListPageMakers.h"

#include "gui/MemberReportDialog.h"
#include "gui/ReportOptionsDialogs.h"
#include "lists/CListStatsProp.h"
#include "lists/ListSheetPages.h"
#include "mailaccounts/MailSettingsSheet.h"

#include <memory>

namespace {

// The Reports page's options dialogs are the shell's.
ListReportDialogs ShellReportDialogs()
{
    ListReportDialogs dialogs;
    // Each callback runs its dialog modally on the stack and returns true only for OK. The dialog
    // is given the caller's report or sort key.
    dialogs.sentMessagesOptions = [](DataLayer::IActionReportFilters& report, bool isMailingList,
                                     QWidget* owner) {
        CMessageEventsReportDialog dialog(report, isMailingList, owner);
        return dialog.exec() == QDialog::Accepted;
    };
    dialogs.requestsOptions = [](DataLayer::IActionReportFilters& report, QWidget* owner) {
        COptInOutEventsReportDialog dialog(report, owner);
        return dialog.exec() == QDialog::Accepted;
    };
    dialogs.subscriberOrder = [](unsigned& sortKey, QWidget* owner) {
        CMemberReportDialog dialog(sortKey, owner);
        return dialog.exec() == QDialog::Accepted;
    };
    return dialogs;
}

// The callbacks capture nothing, so a fresh set for each page is cheap and shares no state.
std::unique_ptr<CListPropertyPage> MakeListReportsPage(const DataLayer::CMailingList& list,
                                                       bool isNew)
{
    return std::make_unique<CListStatsProp>(list, isNew, ShellReportDialogs());
}

} // namespace

void RegisterListPageMakers()
{
    SetListPageMaker(ListPage::mail, &MakeListMailPage);
    SetListPageMaker(ListPage::reports, &MakeListReportsPage);
}
