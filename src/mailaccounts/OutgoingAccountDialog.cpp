/*
 * Puts one outgoing account on screen and passes the user's changes straight to a shared editor
 * object, which answers through the view methods implemented here. The constructor builds the
 * widgets, connects their signals, attaches itself as a view and then asks for a first update, and
 * that order matters because the view methods use the widget pointers. When input is checked, the
 * editor calls back with the problem it found; the callback stores a control id and a message,
 * which the check then hands to its caller. The POP3, advanced and test dialogs work on the same
 * editor, so they see values that have not been saved yet.
 */
#include "mailaccounts/OutgoingAccountDialog.h"

#include "controls/DialogHelp.h"
#include "controls/OkCancelButtons.h"
#include "controls/Separator.h"
#include "controls/UrlLink.h"
#include "editors/OutgoingAccountSettings.h"
#include "mailaccounts/DialogFields.h"
#include "mailaccounts/OutgoingAccountAdvancedDialog.h"
#include "mailaccounts/OutgoingAccountTestDialog.h"
#include "mailaccounts/PopAuthDialog.h"
#include "utility/process/OpenUrl.h"
#include "utility/runtime/MessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

// The dialog's template id, which names its help topic.
constexpr int kOutgoingAccountDialogId = 401;

namespace {

constexpr const char* kCorrectSettings = "You need to correct some settings.\n\nClick \"More Settings\".";
// Both POP3 refusals share this text, since it sends the user to the link rather than to a field
// of this dialog.
constexpr const char* kConfigurePop =
    "You need to configure the POP3 account.\n\nClick the \"POP3 account\" link.";

// The buddy receives the focus when the label's "&" shortcut is pressed, so the edit has to be
// created before its label.
QLabel* Label(QWidget* parent, const char* text, QWidget* buddy)
{
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}


} // namespace

// The editor is held by reference and is used again in the destructor, so it must outlive the
// dialog.
COutgoingMailAccountDialog::COutgoingMailAccountDialog(OutgoingMailAccountEditor& editor,
                                                       QWidget* parent)
    : CDialogExt(parent), editor_(editor)
{
    setWindowTitle("Outgoing Mail Server");
    setObjectName("outgoingAccountDialog");
    Build();
    ConnectEdits();
    // Attached only after Build, because from here on the editor may call view methods that
    // dereference the widgets.
    editor_.AttachView(static_cast<OutgoingMailAccountEditorView__&>(*this));
    editor_.UpdateViews();
}

// Detaching keeps the editor, which lives longer, from calling into a destroyed view.
COutgoingMailAccountDialog::~COutgoingMailAccountDialog()
{
    editor_.DetachView(static_cast<OutgoingMailAccountEditorView__&>(*this));
}

// Creates every control once, for all delivery methods together; the Show... methods later pick
// the ones in view. Qt's default Tab order follows the order of creation, so moving these lines
// also changes how the keyboard walks through the dialog.
void COutgoingMailAccountDialog::Build()
{
    method_ = new QComboBox(this);
    method_->setObjectName("deliveryMethod");
    hostName_ = NamedEdit(this, "hostName");
    hostLabel_ = Label(this, "&SMTP server name:", hostName_);
    authorization_ = new QCheckBox("My outgoing mail server &requires me to log in", this);
    authorization_->setObjectName("authorization");
    login_ = NamedEdit(this, "login");
    loginLabel_ = Label(this, "User &name:", login_);
    password_ = NamedEdit(this, "password", true);
    passwordLabel_ = Label(this, "&Password:", password_);
    accountLogin_ = NamedEdit(this, "accountLogin");
    accountLoginLabel_ = Label(this, "User &name:", accountLogin_);
    accountPassword_ = NamedEdit(this, "accountPassword", true);
    accountPasswordLabel_ = Label(this, "&Password:", accountPassword_);
    popAuth_ = new QCheckBox("&Authenticate by connecting to", this);
    popAuth_->setObjectName("popAuth");
    popAccount_ = new CURLLink("POP3 account", {}, this);
    popAccount_->setObjectName("popAccount");
    dnsHost_ = NamedEdit(this, "dnsServer");
    dnsLabel_ = Label(this, "DNS server &name:", dnsHost_);
    moreSettings_ = new QPushButton("M&ore Settings…", this);
    moreSettings_->setObjectName("moreSettings");
    auto* certificateNote = new QLabel(
        "The certificate of this server is not verified: the account accepts any certificate.",
        this);
    certificateNote->setObjectName("certificateNote");
    certificateNote->setWordWrap(true);
    certificateNote->setStyleSheet("color: #c00000;");
    certificateNote->setVisible(editor_.AcceptsAnyCertificate());
    auto* hint = new QLabel("<b>Test Server Settings</b><br><br>After filling out the information "
                            "on this screen, we recommend you test your settings by clicking the "
                            "button below (requires network connection).",
                            this);
    hint->setObjectName("testHint");
    hint->setWordWrap(true);
    test_ = new QPushButton("&Test Server Settings…", this);
    test_->setObjectName("testSettings");
    QDialogButtonBox* okCancel = MakeOkCancelButtons(this);
    // Kept so that accept can disable OK during a save and enable it again after a failure.
    ok_ = okCancel->button(QDialogButtonBox::Ok);
    auto* banner = new QLabel(
        QString("<a href=\"%1\">Recommended <b>SMTP</b> service: ElasticEmail.</a><br/>Just pay for "
                "what you use at <b>$0.001 / email</b> or less.<br/>No credit card required. "
                "First 5000 emails are free.")
            .arg(OutgoingAccountSettings::kElasticEmailSignupUrl),
        this);
    banner->setObjectName("banner");
    banner->setTextFormat(Qt::RichText);
    banner->setWordWrap(true);
    banner->setStyleSheet("background-color: #BFDBFF; font-size: 10px; padding: 4px;");
    // A QLabel does not open external links by itself unless told to; it emits linkActivated, and
    // the address is opened here.
    connect(banner, &QLabel::linkActivated, this,
            [](const QString& link) { OpenUrl(link.toStdString()); });
    auto* signup = new QPushButton("Signup...", this);
    signup->setObjectName("signup");
    connect(signup, &QPushButton::clicked, this,
            [] { OpenUrl(OutgoingAccountSettings::kElasticEmailSignupUrl); });

    // Validate reports a refused field by its id alone, so a control that a refusal can name has
    // to be registered here with that id.
    for (auto [id, control] : std::initializer_list<std::pair<int, QWidget*>>{
             {kMethodId, method_}, {kHostNameId, hostName_}, {kAuthorizationId, authorization_},
             {kLoginId, login_}, {kPasswordId, password_}, {kAccountLoginId, accountLogin_},
             {kAccountPasswordId, accountPassword_}, {kPopAuthId, popAuth_},
             {kPopAccountId, popAccount_}, {kDnsHostId, dnsHost_},
             {kMoreSettingsId, moreSettings_}, {kTestId, test_}, {kSignupId, signup}})
        SetControlId(id, control);

    // The rows of the other kinds stand in the same place; only the current kind's are shown.
    auto* grid = new QGridLayout;
    // The counter moves on with the last widget of each row: the method takes row 0, host 1, DNS
    // 2, the provider login and password 3 and 4, the log-in check box 5, the SMTP login and
    // password 6 and 7, and the POP3 row 8. A grid row whose widgets are all hidden takes up no
    // height, so the gaps do not show.
    int row = 0;
    grid->addWidget(Label(this, "Delivery &method:", method_), row, 0);
    grid->addWidget(method_, row++, 1);
    for (auto [label, edit] : {std::pair{hostLabel_, hostName_}, std::pair{dnsLabel_, dnsHost_},
                               std::pair{accountLoginLabel_, accountLogin_},
                               std::pair{accountPasswordLabel_, accountPassword_}}) {
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row++, 1);
    }
    grid->addWidget(authorization_, row++, 0, 1, 2);
    for (auto [label, edit] :
         {std::pair{loginLabel_, login_}, std::pair{passwordLabel_, password_}}) {
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row++, 1);
    }
    auto* popRow = new QHBoxLayout;
    popRow->addWidget(popAuth_);
    popRow->addWidget(popAccount_);
    popRow->addStretch();
    grid->addLayout(popRow, row++, 0, 1, 2);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(moreSettings_);
    buttons->addStretch();
    buttons->addWidget(okCancel);
    buttons->addWidget(MakeHelpButton(this, kOutgoingAccountDialogId));
    auto* bannerRow = new QHBoxLayout;
    bannerRow->addWidget(banner, 1);
    bannerRow->addWidget(signup);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(certificateNote);
    layout->addWidget(hint);
    layout->addWidget(test_, 0, Qt::AlignLeft);
    layout->addStretch();
    layout->addLayout(buttons);
    layout->addWidget(new CSeparator(this));
    layout->addLayout(bannerRow);
}

// Text fields report through textChanged, which fires for typing and for text set by code alike.
// The check boxes use clicked and the method list uses activated, which fire for the user only, so
// values shown by the editor through those controls do not come back to it as edits.
void COutgoingMailAccountDialog::ConnectEdits()
{
    // The setter is moved into the connected lambda, so it lives as long as the connection and
    // does not depend on this local helper. Passing the dialog as context ends the connection when
    // the dialog is destroyed.
    const auto follow = [this](QLineEdit* edit, std::function<void(const std::string&)> set) {
        connect(edit, &QLineEdit::textChanged, this,
                [set = std::move(set)](const QString& text) { set(text.toStdString()); });
    };
    follow(hostName_, [this](const std::string& value) { editor_.SetHostName(value); });
    follow(login_, [this](const std::string& value) { editor_.SetLogin(value); });
    follow(password_, [this](const std::string& value) { editor_.SetPassword(value); });
    follow(accountLogin_, [this](const std::string& value) { editor_.SetAccountLogin(value); });
    follow(accountPassword_, [this](const std::string& value) { editor_.SetAccountPassword(value); });
    follow(dnsHost_, [this](const std::string& value) { editor_.SetDnsHostAddress(value); });
    connect(method_, &QComboBox::activated, this, &COutgoingMailAccountDialog::OnMethodChosen);
    // The editor gets the new value first, then the login fields follow the box. Unlike a change
    // of method, this enabling is done by the dialog itself.
    connect(authorization_, &QCheckBox::clicked, this, [this](bool checked) {
        editor_.SetAuthorization(checked);
        EnableLoginFields();
    });
    connect(popAuth_, &QCheckBox::clicked, this, [this](bool checked) { editor_.SetPopAuth(checked); });
    popAccount_->SetActivateHandler([this] { OnPopAccount(); });
    connect(moreSettings_, &QPushButton::clicked, this, &COutgoingMailAccountDialog::OnMoreSettings);
    connect(test_, &QPushButton::clicked, this, &COutgoingMailAccountDialog::OnTest);
}

// Replaces the whole list. Qt selects the first item added to an empty combo box and announces it,
// so signals are blocked to keep the refill from looking like a change of method.
void COutgoingMailAccountDialog::SetAccountTypes(const std::vector<std::string>& names)
{
    const QSignalBlocker quiet(method_);
    method_->clear();
    for (const auto& name : names)
        method_->addItem(QString::fromStdString(name));
}

// On a combo box that is not editable, setCurrentText selects the item with this text and changes
// nothing when there is none. The names must therefore be filled in by SetAccountTypes before this
// is called.
void COutgoingMailAccountDialog::SetAccountType(const std::string& name)
{
    const QSignalBlocker quiet(method_);
    method_->setCurrentText(QString::fromStdString(name));
}

void COutgoingMailAccountDialog::ShowHostName(bool shown)
{
    hostLabel_->setVisible(shown);
    hostName_->setVisible(shown);
}

void COutgoingMailAccountDialog::SetHostName(const std::string& value)
{
    ShowText(hostName_, value);
}

// Hides the check box together with its login rows. LoginMissing relies on this: it looks at
// whether the login field is hidden to tell which row the user has in front of them.
void COutgoingMailAccountDialog::ShowAuthorization(bool shown)
{
    for (QWidget* control : std::initializer_list<QWidget*>{authorization_, login_, password_,
                                                            loginLabel_, passwordLabel_})
        control->setVisible(shown);
}

// setChecked does not emit clicked, so the handler that normally adjusts the login fields does not
// run and they are updated by hand.
void COutgoingMailAccountDialog::SetAuthorization(bool value)
{
    authorization_->setChecked(value);
    EnableLoginFields();
}

// Takes the state from the check box, not from the editor, so the box must be set before this is
// called. Labels are disabled with their edits, so the whole row looks inactive. Visibility is a
// separate matter, left to ShowAuthorization.
void COutgoingMailAccountDialog::EnableLoginFields()
{
    const bool enabled = authorization_->isChecked();
    for (QWidget* control :
         std::initializer_list<QWidget*>{loginLabel_, login_, passwordLabel_, password_})
        control->setEnabled(enabled);
}

void COutgoingMailAccountDialog::SetLogin(const std::string& value)
{
    ShowText(login_, value);
}

void COutgoingMailAccountDialog::SetPassword(const std::string& value)
{
    ShowText(password_, value);
}

// These are separate widgets from the SMTP login and password and have their own setters in the
// editor, so text typed in one pair does not appear in the other by itself.
void COutgoingMailAccountDialog::ShowAccountLogin(bool shown)
{
    for (QWidget* control : std::initializer_list<QWidget*>{accountLoginLabel_, accountLogin_,
                                                            accountPasswordLabel_, accountPassword_})
        control->setVisible(shown);
}

void COutgoingMailAccountDialog::SetAccountLogin(const std::string& value)
{
    ShowText(accountLogin_, value);
}

void COutgoingMailAccountDialog::SetAccountPassword(const std::string& value)
{
    ShowText(accountPassword_, value);
}

void COutgoingMailAccountDialog::ShowPopAuth(bool shown)
{
    popAuth_->setVisible(shown);
    popAccount_->setVisible(shown);
}

void COutgoingMailAccountDialog::SetPopAuth(bool value)
{
    popAuth_->setChecked(value);
}

void COutgoingMailAccountDialog::ShowDnsHostAddress(bool shown)
{
    dnsLabel_->setVisible(shown);
    dnsHost_->setVisible(shown);
}

// Leaves the label and the visibility alone; a shown DNS field can thus be read but not edited.
void COutgoingMailAccountDialog::EnableDnsHostAddress(bool enabled)
{
    dnsHost_->setEnabled(enabled);
}

void COutgoingMailAccountDialog::SetDnsHostAddress(const std::string& value)
{
    ShowText(dnsHost_, value);
}

// Governs More Settings as well as the test button, so the two are switched on and off together.
void COutgoingMailAccountDialog::EnableTest(bool enabled)
{
    test_->setEnabled(enabled);
    moreSettings_->setEnabled(enabled);
}

// Stores the refusal for Validate and returns false, so a callback can record and refuse in one
// statement. There is room for one refusal: a second call in the same check replaces the first.
bool COutgoingMailAccountDialog::Refuse(int id, const char* message)
{
    refusedId_ = id;
    refusal_ = message;
    return false;
}

bool COutgoingMailAccountDialog::SmtpHostMissing()
{
    return Refuse(kHostNameId, "Type a valid SMTP server address into the text box labeled \"SMTP "
                               "server name\".");
}

// isHidden tells whether the field itself was hidden, whatever the state of its parents, which
// isVisible would mix in. With the SMTP rows hidden the id is 1005, otherwise 1003.
bool COutgoingMailAccountDialog::LoginMissing()
{
    // A provider account's login stands in its own row; the SMTP row is hidden then.
    return Refuse(login_->isHidden() ? kAccountLoginId : kLoginId,
                  "You need to enter the SMTP login and password.");
}

bool COutgoingMailAccountDialog::DnsHostMissing()
{
    return Refuse(kDnsHostId, "Type a valid DNS server address into the text box labeled \"DNS "
                              "server name\".");
}

// The refusal points at the More Settings button, because its text sends the user there and not to
// a field of this dialog.
bool COutgoingMailAccountDialog::DisplayNameNotUnique()
{
    return Refuse(kMoreSettingsId, kCorrectSettings);
}

bool COutgoingMailAccountDialog::PopHostNameMissing()
{
    return Refuse(kPopAccountId, kConfigurePop);
}

bool COutgoingMailAccountDialog::PopLoginMissing()
{
    return Refuse(kPopAccountId, kConfigurePop);
}

// Runs the editor's check with this dialog as the receiver of refusals, then copies the one
// recorded by Refuse. On success both output arguments keep the values the caller gave them.
void COutgoingMailAccountDialog::Validate(int& id, std::string& message)
{
    // Cleared first, so that a refusal from an earlier attempt cannot be reported again.
    refusedId_ = -1;
    refusal_.clear();
    try {
        if (editor_.Validate(*this))
            return;
        id = refusedId_;
        message = refusal_;
    } catch (const std::exception& error) {
        // The other accounts could not be read for the name check: nothing is saved.
        id = kOkButtonId;
        message = error.what();
    }
}

// The base class closes the dialog, so it is called only once Save has returned without throwing.
// An exception leads to a message instead, and the typed values stay on screen.
void COutgoingMailAccountDialog::accept()
{
    // Disabled for the whole save and while the error message is up, so OK cannot be pressed again
    // in that time.
    ok_->setEnabled(false);
    try {
        editor_.Save();
    } catch (const std::exception& error) {
        ShowMessage(this, error.what(), MB_ICONERROR);
        ok_->setEnabled(true); // the user may retry or cancel
        return;
    }
    CDialogExt::accept();
}

// The item's text is passed on, since the editor knows the kinds by the names it gave to
// SetAccountTypes. Painting is held back meanwhile, so fields that are shown or hidden in answer
// appear in a single repaint.
void COutgoingMailAccountDialog::OnMethodChosen(int index)
{
    setUpdatesEnabled(false);
    editor_.SetAccountType(method_->itemText(index).toStdString());
    setUpdatesEnabled(true);
    update();
}

void COutgoingMailAccountDialog::OnPopAccount()
{
    // Switched on before the dialog opens; it stays on when that dialog is cancelled.
    editor_.SetPopAuth(true);
    // Set by hand, because the box was not clicked and the editor was told directly.
    popAuth_->setChecked(true);
    COutgoingMailAccountPopAuthDialog dialog(editor_, this);
    if (dialog.exec() == QDialog::Accepted)
        editor_.UpdateViews();
}

// The sheet edits the same editor object, so after OK the views are refreshed to show what changed
// there.
void COutgoingMailAccountDialog::OnMoreSettings()
{
    COutgoingMailAccountAdvancedDialog sheet(editor_, this);
    if (sheet.exec() == QDialog::Accepted)
        editor_.UpdateViews();
}

// The test gets the editor itself and so runs with the values now on screen; nothing needs to be
// saved first.
void COutgoingMailAccountDialog::OnTest()
{
    COutgoingMailAccountTestDialog dialog(editor_, this);
    if (dialog.exec() == QDialog::Accepted)
        editor_.UpdateViews();
}
