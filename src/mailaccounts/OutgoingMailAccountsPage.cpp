/*
 * Lists the outgoing accounts and lets the user add, edit or delete them. The visible rows and a
 * vector of ids run in parallel, so a row number leads straight to an account; both are rebuilt
 * together whenever the editor refreshes its view. Adding and editing open the account dialog, and
 * an accepted dialog triggers a refresh. Deleting takes more steps: the user names a replacement,
 * a worker thread applies it and then removes the account, and the list is refreshed whatever the
 * outcome.
 */
#include "mailaccounts/OutgoingMailAccountsPage.h"

#include "controls/DialogHelp.h"
#include "controls/MessagePump.h"
#include "controls/StringListDialog.h"
#include "datalayer/CMailingList.h"
#include "editors/OutgoingAccountSettings.h"
#include "editors/OutgoingMailAccountEditor.h"
#include "editors/ReplacementOutAccountIdEditor.h"
#include "mailaccounts/AccountListControls.h"
#include "mailaccounts/OutgoingAccountDialog.h"
#include "utility/process/WaitProgress.h"
#include "utility/process/WaitableThread.h"
#include "utility/runtime/MessageBox.h"
#include "utility/settings/Settings.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <map>

// The page's template id, which names its help topic.
constexpr int kOutgoingAccountsPageId = 400;

COutgoingMailAccountsPage::COutgoingMailAccountsPage(OutgoingMailSettingsEditor& editor,
                                                     JobDaemon::JobManager& jobs,
                                                     DataLayer::CMailingLists lists,
                                                     QWidget* parent)
    : CPropertyPageExt("Outgoing Mail", parent), editor_(editor), jobs_(jobs),
      lists_(std::move(lists))
{
    SetDialogHelp(this, kOutgoingAccountsPageId);
}

// The view is attached in BuildPage, so a page that was never built has nothing to detach.
COutgoingMailAccountsPage::~COutgoingMailAccountsPage()
{
    if (IsBuilt())
        editor_.DetachView(*this);
}

// The list pointer has to be set before the view is attached and refreshed, because the refresh
// fills the list through SetAccounts.
void COutgoingMailAccountsPage::BuildPage()
{
    const AccountListControls controls =
        BuildAccountList(*this, "servers", "&Servers:",
                         {[this] { OnAdd(); }, [this] { OnEdit(); }, [this] { OnDelete(); }});
    servers_ = controls.list;
    edit_ = controls.edit;
    delete_ = controls.remove;

    editor_.AttachView(*this);
    editor_.Refresh();
}

// Keeps row n of the list equal to ids_[n], which editing and deleting depend on; sorting the
// widget alone would break it. Looking up a display name may throw, so painting is switched on
// again before the exception goes on.
void COutgoingMailAccountsPage::SetAccounts(const std::vector<std::string>& ids)
{
    servers_->setUpdatesEnabled(false);
    servers_->clear();
    ids_ = ids;
    try {
        for (const std::string& id : ids_)
            servers_->addItem(QString::fromStdString(editor_.GetAccountDisplayName(id)));
    } catch (...) {
        servers_->setUpdatesEnabled(true);
        throw;
    }
    servers_->setUpdatesEnabled(true);
}

// Space edits, Delete and Backspace delete. Returning true consumes the key, so the list does not
// also act on it.
bool COutgoingMailAccountsPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == servers_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Space) {
            OnEdit();
            return true;
        }
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            OnDelete();
            return true;
        }
    }
    return CPropertyPageExt::eventFilter(watched, event);
}

void COutgoingMailAccountsPage::EditWithDialog(SendDaemonAccountEditor& editor)
{
    // Casting to a reference throws std::bad_cast if the editor is of another kind, so the dialog
    // never gets a wrong one.
    auto& account = dynamic_cast<OutgoingMailAccountEditor&>(editor);
    COutgoingMailAccountDialog dialog(account, this);
    if (dialog.exec() == QDialog::Accepted)
        editor_.Refresh();
}

void COutgoingMailAccountsPage::OnAdd()
{
    // A temporary returned here lives to the end of the full statement, which includes the time
    // the modal dialog is open.
    EditWithDialog(*editor_.CreateAccountEditor());
}

void COutgoingMailAccountsPage::OnEdit()
{
    const int row = servers_->currentRow();
    // Qt keeps the current row apart from the selection, so a row can be current with nothing
    // selected. Both are checked, and the row is -1 when there is none.
    if (row < 0 || row >= static_cast<int>(ids_.size()) || servers_->selectedItems().isEmpty())
        return;
    EditWithDialog(*editor_.EditAccount(ids_[static_cast<std::size_t>(row)]));
}

void COutgoingMailAccountsPage::OnDelete()
{
    const int row = servers_->currentRow();
    if (row < 0 || row >= static_cast<int>(ids_.size()) || servers_->selectedItems().isEmpty())
        return;
    if (ids_.size() == 1) {
        ShowMessageWithContent(this, "Cannot delete.",
                               "This is the last outgoing mail server. You cannot delete because "
                               "the program needs a way to send mail. Add another server first.",
                               MB_ICONERROR);
        return;
    }
    // MB_DEFBUTTON2 makes No the default, so pressing Enter by reflex deletes nothing.
    if (ShowMessage(this, "Delete this server?", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) !=
        IDYES)
        return;
    // A copy, not a reference: the refresh at the end of the deletion replaces ids_, and a
    // reference into it would dangle.
    const std::string deletedId = ids_[static_cast<std::size_t>(row)];
    const std::string replacementId = ChooseReplacement(deletedId);
    if (replacementId.empty())
        return; // the jobs, lists and account stay as they were
    DeleteOnWorker(deletedId, replacementId);
}

// Returns the id of the account that takes over, or an empty string when the user cancels, which
// OnDelete takes as the sign to stop. The notice comes first, unless the user has turned it off.
std::string COutgoingMailAccountsPage::ChooseReplacement(const std::string& deletedId)
{
    if (GetSettingInt(OutgoingAccountSettings::AskForReplacement) != 0) {
        bool dontShowAgain = false;
        ZqkMessageBox(window(), "Delete Server.",
                      "This server may be currently used by outgoing messages, mailing lists, or "
                      "autoresponders. You are going to have to select another outgoing mail "
                      "server to replace the one you want to delete.",
                      "", "Don't show this window again", &dontShowAgain,
                      MB_OK | MB_ICONINFORMATION);
        if (dontShowAgain)
            SetSettingInt(0, OutgoingAccountSettings::AskForReplacement);
    }
    // By display name, byte-wise; a name shown twice keeps the later server.
    std::map<std::string, std::string> byName;
    // With ids a, b and c shown as X, Y and Y, deleting a offers a single Y, which stands for c.
    for (const std::string& id : ids_)
        if (id != deletedId)
            byName[editor_.GetAccountDisplayName(id)] = id;
    std::vector<std::string> names;
    for (const auto& entry : byName)
        names.push_back(entry.first);
    std::string chosen;
    if (!ChooseStringFromList(window(), "Select a replacement server", names, false, -1, chosen))
        return {};
    const auto found = byName.find(chosen);
    return found == byName.end() ? std::string() : found->second;
}

void COutgoingMailAccountsPage::DeleteOnWorker(const std::string& deletedId,
                                               const std::string& replacementId)
{
    // Declared before the worker that captures it by reference, so it is destroyed after the
    // worker. The account is deleted only if Apply returns true, so the replacement is in place
    // before the old account goes.
    ReplacementOutAccountIdEditor deletion(deletedId, lists_, jobs_);
    deletion.SetReplacementId(replacementId);
    CWaitProgress wait;
    wait.Begin("Updating...", window(), 0, WaitBarEveryStep);
    // The worker reaches the stores only; this thread keeps answering while it waits.
    WaitableThread worker([this, &deletion] {
        if (deletion.Apply())
            editor_.DeleteAccount(deletion.GetDeletedId());
    });
    std::string error;
    try {
        // The callback moves the progress bar and handles one window message, which keeps the
        // window alive during the wait. An exception coming out of Wait is kept as text, so the
        // progress display is still closed and the list refreshed.
        worker.Wait([&wait] { wait.Step(1, true); PumpOneMessage(); }, std::chrono::milliseconds(50));
    } catch (const std::exception& failure) {
        error = failure.what();
    }
    wait.End();
    // Whatever the worker changed before a failure is shown as it is now.
    editor_.Refresh();
    // Shown last, so the user reads the error with the progress display gone and the list already
    // up to date.
    if (!error.empty())
        ShowMessage(this, error, MB_ICONERROR);
}
