/*
 * Lists the incoming mail accounts on a property page and joins that page with the outgoing
 * servers in one sheet. The page keeps the account ids in the same order as the list rows, so a
 * selected row is the index of its id. Adding, editing and deleting go to the presenter, which is
 * then asked to refresh; the new ids arrive through SetAccounts. The factory at the end wraps the
 * sheet in a callable, so a list's page can open it over its own presenters.
 */
#include "mailaccounts/MailAccountsDialog.h"

#include "controls/DialogHelp.h"
#include "editors/IncomingMailAccountEditor.h"
#include "mailaccounts/AccountListControls.h"
#include "mailaccounts/IncomingAccountDialogs.h"
#include "mailaccounts/OutgoingMailAccountsPage.h"
#include "utility/runtime/MessageBox.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

// The page's template id, which names its help topic.
constexpr int kIncomingAccountsPageId = 106;

CIncomingMailAccountsPage::CIncomingMailAccountsPage(ReceiveDaemonEditor& editor, QWidget* parent)
    : CPropertyPageExt("Incoming Mail", parent), editor_(editor)
{
    setObjectName("incomingPage");
    SetDialogHelp(this, kIncomingAccountsPageId);
}

CIncomingMailAccountsPage::~CIncomingMailAccountsPage()
{
    // The view is attached in BuildPage, so a page that was not built has nothing to detach.
    if (IsBuilt())
        editor_.DetachView(*this);
}

void CIncomingMailAccountsPage::BuildPage()
{
    const AccountListControls controls =
        BuildAccountList(*this, "accounts", "&Accounts:",
                         {[this] { OnAdd(); }, [this] { OnEdit(); }, [this] { OnDelete(); }});
    accounts_ = controls.list;
    edit_ = controls.edit;
    delete_ = controls.remove;

    // The list pointer must be set before this, since SetAccounts writes to it when the presenter
    // hands over the ids.
    editor_.AttachView(*this);
    editor_.Refresh();
}

void CIncomingMailAccountsPage::SetAccounts(const std::vector<std::int64_t>& ids)
{
    accounts_->setUpdatesEnabled(false);
    accounts_->clear();
    // The ids are stored before the rows are added: if a name lookup throws halfway, each row
    // already shown still has its id at the same index.
    ids_ = ids;
    try {
        for (const std::int64_t id : ids_)
            accounts_->addItem(QString::fromStdString(editor_.GetAccountDisplayName(id)));
    } catch (...) {
        accounts_->setUpdatesEnabled(true);
        throw;
    }
    accounts_->setUpdatesEnabled(true);
}

int CIncomingMailAccountsPage::SelectedRow() const
{
    const auto selected = accounts_->selectedItems();
    return selected.isEmpty() ? -1 : accounts_->row(selected.first());
}

void CIncomingMailAccountsPage::OnAdd()
{
    auto account = editor_.CreateAccountEditor();
    CIncomingMailAccountDialog dialog(*account, this);
    if (dialog.exec() == QDialog::Accepted)
        editor_.Refresh();
}

void CIncomingMailAccountsPage::OnEdit()
{
    const int row = SelectedRow();
    // The space key gets here without the Edit button, so the selection may be empty.
    if (row < 0)
        return;
    auto account = editor_.EditAccount(ids_[static_cast<std::size_t>(row)]);
    CIncomingMailAccountDialog dialog(*account, this);
    if (dialog.exec() == QDialog::Accepted)
        editor_.Refresh();
}

void CIncomingMailAccountsPage::OnDelete()
{
    const int row = SelectedRow();
    // No is the default button, so pressing Enter at once deletes nothing.
    if (row < 0 ||
        ShowMessage(this, "Delete this account?", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) !=
            IDYES)
        return;
    editor_.DeleteAccount(ids_[static_cast<std::size_t>(row)]);
    editor_.Refresh();
}

bool CIncomingMailAccountsPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == accounts_ && event->type() == QEvent::KeyPress) {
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

CMailAccountsDialog::CMailAccountsDialog(ReceiveDaemonEditor& incoming,
                                         OutgoingMailSettingsEditor& outgoing,
                                         JobDaemon::JobManager& jobs,
                                         const DataLayer::CMailingLists& lists, QWidget* parent,
                                         int startPage)
    : CPropertySheetExt("Mail Settings", GetStandardButtonCaptions(), parent, startPage)
{
    setObjectName("mailSettings");
    // The order in which the pages are added gives the indexes startPage refers to.
    AddPage(new CIncomingMailAccountsPage(incoming, this));
    auto* outgoingPage = new COutgoingMailAccountsPage(outgoing, jobs, lists, this);
    outgoingPage->setObjectName("outgoingPage");
    AddPage(outgoingPage);
}

CListMailProp::MailSettingsOpener MakeMailSettingsOpener(JobDaemon::JobManager& jobs,
                                                         const DataLayer::CMailingLists& lists)
{
    // The job manager is held by reference and must outlive the opener; the lists object is copied
    // into it.
    return [&jobs, lists](QWidget* owner, int startPage, ReceiveDaemonEditor& incoming,
                          OutgoingMailSettingsEditor& outgoing) {
        CMailAccountsDialog sheet(incoming, outgoing, jobs, lists, owner, startPage);
        return sheet.exec() == QDialog::Accepted;
    };
}
