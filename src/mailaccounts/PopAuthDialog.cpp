#include "mailaccounts/PopAuthDialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

COutgoingMailAccountPopAuthDialog::COutgoingMailAccountPopAuthDialog(
    SendDaemonAccountEditor& editor, QWidget* parent)
    : CDialogExt(parent), editor_(editor), host_(new QLineEdit(this)), login_(new QLineEdit(this)),
      password_(new QLineEdit(this))
{
    setWindowTitle("Outgoing Mail Server");
    host_->setObjectName("popHostName");
    login_->setObjectName("popLogin");
    password_->setObjectName("popPassword");
    password_->setEchoMode(QLineEdit::Password);
    SetControlId(kPopHostId, host_);
    SetControlId(kPopLoginId, login_);
    SetControlId(kPopPasswordId, password_);
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("ok");
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("cancel");
    SetOkButton(ok);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* form = new QFormLayout;
    form->addRow("POP3 &server name:", host_);
    form->addRow("User &name:", login_);
    form->addRow("&Password:", password_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    editor_.AttachView(*this);
    editor_.UpdateViews();
}

COutgoingMailAccountPopAuthDialog::~COutgoingMailAccountPopAuthDialog()
{
    editor_.DetachView(*this);
}

void COutgoingMailAccountPopAuthDialog::SetPopHostName(const std::string& value)
{
    host_->setText(QString::fromStdString(value));
}

void COutgoingMailAccountPopAuthDialog::SetPopLogin(const std::string& value)
{
    login_->setText(QString::fromStdString(value));
}

void COutgoingMailAccountPopAuthDialog::SetPopPassword(const std::string& value)
{
    password_->setText(QString::fromStdString(value));
}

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
    editor_.SetPopHostName(host_->text().toStdString());
    editor_.SetPopLogin(login_->text().toStdString());
    editor_.SetPopPassword(password_->text().toStdString());
    refusedId_ = -1;
    refusal_.clear();
    try {
        if (editor_.Validate(*this))
            return;
        id = refusedId_;
        message = refusal_;
    } catch (const std::exception& error) {
        id = kOkButtonId;
        message = error.what();
    }
}
