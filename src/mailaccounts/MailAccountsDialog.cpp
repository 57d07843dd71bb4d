#include "mailaccounts/MailAccountsDialog.h"

#include "editors/IncomingMailAccountEditor.h"
#include "mailaccounts/IncomingAccountDialogs.h"
#include "mailaccounts/OutgoingMailAccountsPage.h"
#include "utility/runtime/MessageBox.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

CIncomingMailAccountsPage::CIncomingMailAccountsPage(ReceiveDaemonEditor& editor, QWidget* parent)
    : CPropertyPageExt("Incoming Mail", parent), editor_(editor)
{
    setObjectName("incomingPage");
}

CIncomingMailAccountsPage::~CIncomingMailAccountsPage()
{
    if (IsBuilt())
        editor_.DetachView(*this);
}

void CIncomingMailAccountsPage::BuildPage()
{
    accounts_ = new QListWidget(this);
    accounts_->setObjectName("accounts");
    accounts_->installEventFilter(this);
    auto* add = new QPushButton("A&dd…", this);
    add->setObjectName("add");
    edit_ = new QPushButton("&Edit…", this);
    edit_->setObjectName("edit");
    delete_ = new QPushButton("Dele&te", this);
    delete_->setObjectName("delete");
    edit_->setEnabled(false);
    delete_->setEnabled(false);
    connect(accounts_, &QListWidget::itemSelectionChanged, this, [this] {
        const bool one = accounts_->selectedItems().size() == 1;
        edit_->setEnabled(one);
        delete_->setEnabled(one);
    });
    connect(accounts_, &QListWidget::itemDoubleClicked, this, [this] { OnEdit(); });
    connect(add, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(edit_, &QPushButton::clicked, this, [this] { OnEdit(); });
    connect(delete_, &QPushButton::clicked, this, [this] { OnDelete(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* button : {add, delete_, edit_})
        buttons->addWidget(button);
    auto* label = new QLabel("&Accounts:", this);
    label->setBuddy(accounts_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(accounts_, 1);
    layout->addLayout(buttons);

    editor_.AttachView(*this);
    editor_.Refresh();
}

void CIncomingMailAccountsPage::SetAccounts(const std::vector<std::int64_t>& ids)
{
    accounts_->setUpdatesEnabled(false);
    accounts_->clear();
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
    if (row < 0 || ShowMessage(this, "Delete this account?", MB_YESNO | MB_ICONQUESTION) != IDYES)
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
    AddPage(new CIncomingMailAccountsPage(incoming, this));
    auto* outgoingPage = new COutgoingMailAccountsPage(outgoing, jobs, lists, this);
    outgoingPage->setObjectName("outgoingPage");
    AddPage(outgoingPage);
}

CListMailProp::MailSettingsOpener MakeMailSettingsOpener(JobDaemon::JobManager& jobs,
                                                         const DataLayer::CMailingLists& lists)
{
    return [&jobs, lists](QWidget* owner, int startPage, ReceiveDaemonEditor& incoming,
                          OutgoingMailSettingsEditor& outgoing) {
        CMailAccountsDialog sheet(incoming, outgoing, jobs, lists, owner, startPage);
        return sheet.exec() == QDialog::Accepted;
    };
}
