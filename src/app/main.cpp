// The desktop program: the application shell with the services of the components that exist.
#include "app/BackupRestoreService.h"
#include "app/ListEntryDialogs.h"
#include "app/ListPageMakers.h"
#include "controls/QtMessageBox.h"
#include "controls/WaitDialogView.h"
#include "engine/EngineRegistry.h"
#include "gui/help/HelpService.h"
#include "gui/shell/SetupWizard.h"
#include "gui/shell/ThisApp.h"
#include "gui/status/TrackingStatusPage.h"
#include "importexport/ReportViewer.h"
#include "importexport/backup/DataFolderSwap.h"
#include "lists/CListPropertySheet.h"
#include "lists/ReplaceConfirmation.h"
#include "lists/ReplaceMemberDialog.h"
#include "mailaccounts/MailSettingsSheet.h"
#include "messageeditor/BroadcastEditorWindows.h"
#include "messageeditor/BrowserViews.h"
#include "upgrade/ConfigurationUpgrade.h"
#include "utility/process/WaitProgress.h"

#include <memory>

namespace {

WaitStepGuard BeginWaitStep(QWidget* owner, const std::string& text)
{
    // Held by a shared pointer because the step must outlive this call: it lasts at least as long
    // as the returned guard shares it.
    auto step = std::make_shared<CWaitProgress>();
    step->Begin(text, owner, 0, WaitBarEveryStep);
    return step;
}

// The list view's sheets: the property sheet of the list component over the registry's lists.
class ListSheets : public IListSheets {
public:
    bool EditList(int listIndex, int firstPage, bool isNew, QWidget* owner) override
    {
        // The index is resolved against the registry's lists at the time of the call, so it must
        // be valid for them then, not for an earlier state.
        return EditListInSheet(EngineRegistry::Instance().GetMailingLists().GetAt(listIndex),
                               firstPage, isNew, owner);
    }
};

class MailAccountSheets : public IMailAccountSheets {
public:
    void EditMailAccounts(bool startOnOutgoingPage, QWidget* owner) override
    {
        ShowMailSettingsSheet(startOnOutgoingPage, owner);
    }
};

} // namespace

// Collects the services and callbacks in one setup and gives it to the shell. Several services
// take others by pointer as they are built, so the order of the assignments matters.
int main(int argc, char** argv)
{
    RegisterListPageMakers();
    ApplicationSetup setup;
    setup.services.listSheets = std::make_shared<ListSheets>();
    // No application object has been created in main at this point, so the message box, wait
    // dialog and replace question are installed from a callback that the shell runs.
    setup.installQtServices = [] {
        InstallQtMessageBox();
        InstallWaitDialog();
        SetAskReplaceMember(&AskReplaceMember);
    };
    setup.beginWaitStep = &BeginWaitStep;
    setup.services.upgrade = std::make_shared<Upgrade::CConfigurationUpgrade>(&ShowUpgradeNotes);
    setup.runSetupWizard = &RunSetupWizard;
    // A report shows where help shows: in the desktop's browser, else in the help window.
    ReportDaemon::SetReportOpener([](const std::filesystem::path& file, QWidget*) {
        OpenHtmlPage(file);
        return true;
    });
    // Needs the upgrade service assigned above: given a null pointer, BackupRestoreService falls
    // back to NoConfigurationUpgrade, and a restore would no longer go through the real upgrade.
    setup.services.backupRestore = std::make_shared<BackupRestoreService>(setup.services.upgrade);
    setup.services.mailAccounts = std::make_shared<MailAccountSheets>();
    setup.services.listEntry = std::make_shared<ListEntryDialogs>();
    // Takes the account sheets set two statements earlier; built before them, it would receive a
    // null pointer.
    setup.services.messageEditors =
        std::make_shared<CBroadcastEditorWindows>(setup.services.mailAccounts);
    setup.services.sendFollowUpTests = &SendEngineFollowUpTests;
    setup.services.createClickTrackingPage = &CreateClickTrackingPage;
    setup.mainWindowShown = &PrepareBrowserViewsAhead;
    setup.programEnding = &StopPreparingBrowserViewsAhead;
    // The folder is looked up when the callback runs, not here. It comes from the same registry
    // call that names the target of a restore.
    setup.recoverDataFolder = [] {
        RecoverInterruptedRestore(EngineRegistry::Instance().GetDataFolder());
    };
    return RunApplication(argc, argv, std::move(setup));
}
