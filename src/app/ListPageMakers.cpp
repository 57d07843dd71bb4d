/*
 * Connects a list's sheet to pages, dialogs and test sending from other components by storing
 * function pointers in page-maker and service slots. Registration opens nothing: the functions run
 * when a slot is called. The reports page is built with its own set of dialog callbacks, and
 * those, like the message editor here, run a modal dialog and answer true only if it was accepted.
 */
#include "app/ListPageMakers.h"

#include "datalayer/CFollowUp.h"
#include "editors/MembersEditor.h"
#include "gui/status/CIncomingMailReportCtrl.h"
#include "lists/CListStatsProp.h"
#include "lists/ListPageServices.h"
#include "lists/ListSheetPages.h"
#include "lists/MemberReportDialog.h"
#include "lists/ReportOptionsDialogs.h"
#include "mailaccounts/MailSettingsSheet.h"
#include "messageeditor/BroadcastEditorWindows.h"
#include "messageeditor/EditMessageDialog.h"

#include <memory>

namespace {

// The Reports page's options dialogs are the shell's.
ListReportDialogs ShellReportDialogs()
{
    ListReportDialogs dialogs;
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

std::unique_ptr<CListPropertyPage> MakeListReportsPage(const DataLayer::CMailingList& list,
                                                       bool isNew)
{
    return std::make_unique<CListStatsProp>(list, isNew, ShellReportDialogs());
}

bool EditListMessage(DataLayer::CMessageInMem& message,
                     std::shared_ptr<CDataFieldsEnumerator> dataFields, QWidget* owner)
{
    CEditMessageDialog dialog(message, owner);
    // A null enumerator is never passed on; the dialog then runs without SetDataFields having been
    // called.
    if (dataFields)
        dialog.SetDataFields(std::move(dataFields));
    return dialog.Run() == QDialog::Accepted;
}

void SendListFollowUpTests(const DataLayer::CMailingList& list,
                           const std::vector<DataLayer::CFollowUpInMem*>& followUps,
                           MembersEditor* members, QWidget* owner)
{
    // Gathers the messages in the order of the follow-ups, so two follow-ups give two messages.
    // Each pointer is dereferenced and must not be null.
    std::vector<CMessage> messages;
    for (DataLayer::CFollowUpInMem* followUp : followUps)
        messages.push_back(followUp->message.GetMessage());
    // The lookup holds the bare editor pointer, so the editor must live as long as the lookup may
    // be called. With no editor, every address gives null.
    SendEngineFollowUpTests(owner, list, messages, [members](const std::string& email) {
        return members ? members->FindMemberByEmail(email) : nullptr;
    });
}

} // namespace

void RegisterListPageMakers()
{
    SetListPageMaker(ListPage::mail, &MakeListMailPage);
    SetListPageMaker(ListPage::reports, &MakeListReportsPage);
    // Bound by reference so that the assignments reach the shared services; a copy would be filled
    // and then dropped.
    ListPageServices& services = GetListPageServices();
    services.editMessage = &EditListMessage;
    services.sendFollowUpTest = &SendListFollowUpTests;
    services.createSampleMessageList = &CIncomingMailReportCtrl::MakeSampleMessageList;
}
