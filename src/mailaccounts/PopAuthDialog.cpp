/*
 * Moves the POP3 login between the boxes and the presenter. The constructor attaches the dialog as
 * a view and asks the editor to update it, which fills the boxes through the Set methods. Validate
 * goes the other way: it writes the boxes to the editor, then lets the editor check them and
 * report a missing value through PopHostNameMissing or PopLoginMissing.
 */
#include "mailaccounts/PopAuthDialog.h"

#include "controls/DialogHelp.h"
#include "controls/OkCancelButtons.h"
#include "controls/PlainText.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

// The dialog's template id, which names its help topic.
constexpr int kPopAuthDialogId = 404;

COutgoingMailAccountPopAuthDialog::COutgoingMailAccountPopAuthDialog(
    SendDaemonAccountEditor& editor, QWidget* parent)
    : CDialogExt(parent), editor_(editor), host_(new QLineEdit(this)), login_(new QLineEdit(this)),
      password_(new QLineEdit(this))
{
    SetDialogHelp(this, kPopAuthDialogId);
    setWindowTitle("Outgoing Mail Server");
    host_->setObjectName("popHostName");
    login_->setObjectName("popLogin");
    password_->setObjectName("popPassword");
    password_->setEchoMode(QLineEdit::Password);
    SetControlId(kPopHostId, host_);
    SetControlId(kPopLoginId, login_);
    SetControlId(kPopPasswordId, password_);
    auto* form = new QFormLayout;
    form->addRow("POP3 &server name:", host_);
    form->addRow("User &name:", login_);
    form->addRow("&Password:", password_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(MakeOkCancelButtons(this));

    // The boxes exist by now, so the editor may call the Set methods from here on.
    editor_.AttachView(*this);
    editor_.UpdateViews();
}

COutgoingMailAccountPopAuthDialog::~COutgoingMailAccountPopAuthDialog()
{
    // The editor outlives the dialog and must not call a view whose boxes are gone.
    editor_.DetachView(*this);
}

void COutgoingMailAccountPopAuthDialog::SetPopHostName(const std::string& value)
{
    ShowStoredText(*host_, value);
}

void COutgoingMailAccountPopAuthDialog::SetPopLogin(const std::string& value)
{
    ShowStoredText(*login_, value);
}

void COutgoingMailAccountPopAuthDialog::SetPopPassword(const std::string& value)
{
    ShowStoredText(*password_, value);
}

// Only notes the box and the text; Validate hands them on once the editor's check has returned.
bool COutgoingMailAccountPopAuthDialog::PopHostNameMissing()
{
    refusedId_ = kPopHostId;
    refusal_ = "Please enter a valid host name into the \"POP3 server name\" text box.";
    return false;
}

bool COutgoingMailAccountPopAuthDialog::PopLoginMissing()
{
    refusedId_ = kPopLoginId;
    refusal_ = "Please enter a valid user name into the \"User name\" text box.";
    return false;
}

void COutgoingMailAccountPopAuthDialog::Validate(int& id, std::string& message)
{
    // The values go in first, because the view gives the editor no way to read the boxes itself.
    editor_.SetPopHostName(EditedText(*host_));
    editor_.SetPopLogin(EditedText(*login_));
    editor_.SetPopPassword(EditedText(*password_));
    // Forgets the refusal of an earlier OK. After an empty host name these held 1301 and its text,
    // which must not be reported again for another cause.
    refusedId_ = -1;
    refusal_.clear();
    try {
        if (editor_.Validate(*this))
            return;
        id = refusedId_;
        message = refusal_;
    } catch (const std::exception& error) {
        // An exception belongs to no single box, so its text is reported against the OK button.
        id = kOkButtonId;
        message = error.what();
    }
}
