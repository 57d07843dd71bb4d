/*
 * Two dialogs edit one mail account through a shared editor. What the user types goes to the
 * editor's setters at once, and the editor fills the controls by calling back the view methods, so
 * each constructor builds and connects its controls before it attaches itself and asks for an
 * update. Validate turns a refusal by the editor into a control id and a message. The first dialog
 * saves in accept and can test the connection on a worker thread; the advanced one has no save of
 * its own and leaves its changes in the editor.
 */
#include "mailaccounts/IncomingAccountDialogs.h"

#include "controls/AddressesDialog.h"
#include "controls/BuddyLabel.h"
#include "controls/DialogHelp.h"
#include "controls/OkCancelButtons.h"
#include "controls/Separator.h"
#include "controls/TimeoutSlider.h"
#include "controls/UrlLink.h"
#include "mailaccounts/DialogFields.h"
#include "utility/address/AddressTexts.h"
#include "utility/address/EmailAddressList.h"
#include "utility/process/WaitProgress.h"
#include "utility/runtime/MessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <thread>

// The dialog's template id, which names its help topic.
constexpr int kIncomingAdvancedDialogId = 398;

CIncomingMailAccountDialog::CIncomingMailAccountDialog(IncomingMailAccountEditor& editor,
                                                       QWidget* parent)
    : CDialogExt(parent), editor_(editor), type_(new QComboBox(this)),
      address_(NamedEdit(this, "emailAddress")), host_(NamedEdit(this, "hostName")),
      login_(NamedEdit(this, "login")), password_(NamedEdit(this, "password")),
      leaveCopies_(new QCheckBox("Leave &copies of messages on the server", this)),
      dontLeaveTriggering_(
          new QCheckBox("Do n&ot leave a copy of a message that triggered an action", this)),
      moreSettings_(new QPushButton("&More Settings…", this)),
      test_(new QPushButton("&Test Account Settings…", this))
{
    SetDialogHelp(this, kDialogId);
    setWindowTitle("Incoming Mail Account");
    setObjectName("incomingAccountDialog");
    type_->setObjectName("accountType");
    password_->setEchoMode(QLineEdit::Password);
    leaveCopies_->setObjectName("leaveCopies");
    dontLeaveTriggering_->setObjectName("dontLeaveTriggering");
    moreSettings_->setObjectName("moreSettings");
    test_->setObjectName("testSettings");
    // Validate answers with ids from this table, so a field it can refuse has to be registered
    // here under the same id.
    for (auto [id, control] : std::initializer_list<std::pair<int, QWidget*>>{
             {kTypeId, type_}, {kEmailAddressId, address_}, {kHostNameId, host_},
             {kLoginId, login_}, {kPasswordId, password_}, {kLeaveCopiesId, leaveCopies_},
             {kDontLeaveTriggeringId, dontLeaveTriggering_}, {kMoreSettingsId, moreSettings_},
             {kTestId, test_}})
        SetControlId(id, control);
    auto* hint = new QLabel("<b>Test Account Settings</b><br><br>After filling out the information "
                            "on this screen, we recommend you test your account by clicking the "
                            "button below (requires network connection).",
                            this);
    hint->setWordWrap(true);

    auto* form = new QFormLayout;
    form->addRow("&Account type:", type_);
    form->addRow("&Email address:", address_);
    form->addRow("&Server name:", host_);
    form->addRow("User &name:", login_);
    form->addRow("&Password:", password_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(leaveCopies_);
    auto* whatIsIt = new CURLLink("(what is it?)", {}, this);
    whatIsIt->setObjectName("whatIsIt");
    whatIsIt->SetActivateHandler([] { OpenHelp(DialogHelpContext(kDialogId)); });
    auto* dontLeaveRow = new QHBoxLayout;
    dontLeaveRow->addWidget(dontLeaveTriggering_);
    dontLeaveRow->addWidget(whatIsIt);
    dontLeaveRow->addStretch();
    layout->addLayout(dontLeaveRow);
    layout->addWidget(moreSettings_, 0, Qt::AlignLeft);
    layout->addWidget(hint);
    layout->addWidget(test_, 0, Qt::AlignLeft);
    layout->addWidget(MakeOkCancelButtons(this));

    // The user's typing only: the dialog's own filling writes nothing back.
    connect(address_, &QLineEdit::textEdited, this,
            [this](const QString& text) { editor_.SetEmailAddress(text.toStdString()); });
    connect(host_, &QLineEdit::textEdited, this,
            [this](const QString& text) { editor_.SetHostName(text.toStdString()); });
    connect(login_, &QLineEdit::textEdited, this,
            [this](const QString& text) { editor_.SetLogin(text.toStdString()); });
    connect(password_, &QLineEdit::textEdited, this,
            [this](const QString& text) { editor_.SetPassword(text.toStdString()); });
    // The signal comes from a user's choice, not from SetAccountTypes refilling the box. The new
    // type can change what other controls show and whether a test is possible, so both updates
    // follow. The chosen name is read first, before an update can refill the box.
    connect(type_, &QComboBox::activated, this, [this] {
        editor_.SetAccountType(type_->currentText().toStdString());
        editor_.UpdateViews();
        editor_.UpdateTestState();
    });
    // Both boxes share one handler because the editor takes the two values together. The clicked
    // signal is not raised by setChecked, so SetLeaveCopies does not come back through here.
    connect(leaveCopies_, &QCheckBox::clicked, this, [this] { OnLeaveCopiesClicked(); });
    connect(dontLeaveTriggering_, &QCheckBox::clicked, this, [this] { OnLeaveCopiesClicked(); });
    connect(moreSettings_, &QPushButton::clicked, this, [this] {
        // The advanced dialog is a second view of the same editor for as long as exec runs;
        // leaving this scope destroys it and detaches it again.
        CIncomingMailAccountAdvancedDialog advanced(editor_, this);
        advanced.exec();
    });
    connect(test_, &QPushButton::clicked, this, [this] { OnTest(); });

    // Attaching comes last because the updates call back into the controls created above. The test
    // state needs its own call here, as it does after a change of account type.
    editor_.AttachView(*this);
    editor_.UpdateViews();
    editor_.UpdateTestState();
}

CIncomingMailAccountDialog::~CIncomingMailAccountDialog()
{
    // The caller owns the editor, which may outlive the dialog; without this it would go on
    // calling a destroyed view.
    editor_.DetachView(*this);
}

void CIncomingMailAccountDialog::SetAccountTypes(const std::vector<std::string>& names,
                                                 const std::string& current)
{
    // Clearing and refilling changes the current entry several times; the blocker keeps those
    // steps silent until the method returns.
    const QSignalBlocker quiet(type_);
    type_->clear();
    for (const std::string& name : names)
        type_->addItem(QString::fromStdString(name));
    // A name that is not in the list changes nothing, and the first entry, made current when it
    // was added to the empty box, stays selected.
    type_->setCurrentText(QString::fromStdString(current));
}

void CIncomingMailAccountDialog::SetEmailAddressReadOnly(bool readOnly)
{
    address_->setReadOnly(readOnly);
}

void CIncomingMailAccountDialog::SetHostNameReadOnly(bool readOnly)
{
    host_->setReadOnly(readOnly);
}

void CIncomingMailAccountDialog::SetEmailAddress(const std::string& value)
{
    ShowText(address_, value);
}

void CIncomingMailAccountDialog::SetHostName(const std::string& value)
{
    ShowText(host_, value);
}

void CIncomingMailAccountDialog::SetLogin(const std::string& value)
{
    ShowText(login_, value);
}

void CIncomingMailAccountDialog::SetPassword(const std::string& value)
{
    ShowText(password_, value);
}

// The second choice has a meaning only under the first, so it is shown as ticked only when both
// are set. For example, false and true show two clear boxes with the second one disabled.
void CIncomingMailAccountDialog::SetLeaveCopies(bool leave, bool doNotLeaveTriggering)
{
    leaveCopies_->setChecked(leave);
    dontLeaveTriggering_->setChecked(leave && doNotLeaveTriggering);
    dontLeaveTriggering_->setEnabled(leave);
}

// Applies the same dependency to the user's clicks. Clearing the first box while the second is
// ticked clears and disables the second and stores false, false; ticking the first again enables
// the second but does not bring its tick back.
void CIncomingMailAccountDialog::OnLeaveCopiesClicked()
{
    const bool leave = leaveCopies_->isChecked();
    if (!leave)
        dontLeaveTriggering_->setChecked(false);
    dontLeaveTriggering_->setEnabled(leave);
    editor_.SetLeaveCopies(leave, leave && dontLeaveTriggering_->isChecked());
}

// One flag governs both buttons, so the advanced dialog can be opened exactly when the test can be
// run.
void CIncomingMailAccountDialog::EnableTest(bool enabled)
{
    test_->setEnabled(enabled);
    moreSettings_->setEnabled(enabled);
}

// Keeps the refusal for Validate to pick up. It returns false each time, so a callback can record
// its reason and fail the check in one statement; a later call replaces the earlier reason.
bool CIncomingMailAccountDialog::Record(int id, std::string message)
{
    refusedId_ = id;
    refusal_ = std::move(message);
    return false;
}

bool CIncomingMailAccountDialog::OnEmailAddressMissing()
{
    return Record(kEmailAddressId, "Enter the email address for this account.");
}

bool CIncomingMailAccountDialog::OnHostNameMissing()
{
    return Record(kHostNameId, "Enter the server name (address).");
}

bool CIncomingMailAccountDialog::OnLoginMissing()
{
    return Record(kLoginId, "Enter the user name.");
}

// The display name is edited in the advanced dialog, so the refusal points at the button that
// opens it.
bool CIncomingMailAccountDialog::OnDisplayNameNotUnique()
{
    return Record(kMoreSettingsId,
                  "The display name is not unique.\n\nClick \"More Settings\" and correct it.");
}

bool CIncomingMailAccountDialog::OnAccountInvalid(const std::string& message)
{
    return Record(kMoreSettingsId, message);
}

// The editor runs the checks and reports a failure through the On... callbacks, which end in
// Record. On success both output parameters stay as the caller passed them.
void CIncomingMailAccountDialog::Validate(int& id, std::string& message)
{
    // Clears what an earlier attempt recorded, so that an old reason cannot be reported for a new
    // refusal.
    refusedId_ = -1;
    refusal_.clear();
    try {
        if (editor_.Validate(*this))
            return;
        id = refusedId_;
        message = refusal_;
    } catch (const std::exception& error) {
        // An exception belongs to no particular field, so the OK button's id stands in for one.
        id = kOkButtonId;
        message = error.what();
    }
}

void CIncomingMailAccountDialog::accept()
{
    // An empty address raises no question here, since a missing address has its own refusal in
    // OnEmailAddressMissing. An address in a doubtful format is a matter for the user: any answer
    // but Yes returns before the save and leaves the dialog open.
    const std::string address = address_->text().toStdString();
    if (!address.empty() && !IsValidEmailAddressList(address) &&
        ShowMessageWithDetails(this, "Invalid address format.",
                               "The email address appears to have an invalid format. Proceed?",
                               "Examples of valid email addresses:\nsupport@example.com\n"
                               "John Smith <john@example.com>",
                               MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // The dialog closes only after the save has succeeded. If it throws, the error is shown and
    // the dialog stays open with the entries still in place.
    try {
        editor_.Save();
    } catch (const std::exception& error) {
        ShowMessage(this, error.what(), MB_ICONERROR);
        return;
    }
    CDialogExt::accept();
}

// Runs the blocking connection test on a worker thread while a local event loop keeps the window
// painting and responding. The result is shown after the worker has been joined and the progress
// display has ended.
void CIncomingMailAccountDialog::OnTest()
{
    bool succeeded = false;
    std::string error;
    CWaitProgress wait;
    wait.Begin("Connecting...", this, 0, WaitBarEveryStep);
    {
        // Declared before the worker on purpose: locals are destroyed in reverse order, so the
        // jthread joins at the closing brace while the loop it refers to still exists. The join
        // also makes it certain that the worker has finished with succeeded and error before they
        // are read below.
        QEventLoop waiting;
        // The worker reaches the account only; its outcome is read here after it has ended.
        std::jthread worker([this, &succeeded, &error, &waiting] {
            // An exception that left the thread function would end the whole program, so each kind
            // is caught here and turned into text for the user.
            try {
                editor_.TestConnection();
                succeeded = true;
            } catch (const std::exception& failure) {
                error = failure.what();
            } catch (...) {
                error = "Unknown error";
            }
            // The call is queued to the thread that owns the loop. If the test ends before exec
            // has started, the request waits in the event queue and still stops the loop; a direct
            // quit at that moment would be lost and the dialog would wait forever.
            QMetaObject::invokeMethod(&waiting, [&waiting] { waiting.quit(); }, Qt::QueuedConnection);
        });
        waiting.exec();
    }
    wait.End();
    if (succeeded)
        ShowMessageWithContent(this, "Success!", "Your account is configured correctly.",
                               MB_ICONINFORMATION);
    else
        ShowMessageWithContent(this, "Incorrect settings.",
                               "Your account settings are incorrect. The server returned the "
                               "following error: " + error,
                               MB_ICONERROR);
}

// The number box wraps the port field, so port_ has to stay declared before portNumber_ in the
// class: members are initialised in the order of declaration, not in the order of this list.
CIncomingMailAccountAdvancedDialog::CIncomingMailAccountAdvancedDialog(
    IncomingMailAccountEditor& editor, QWidget* parent)
    : CDialogExt(parent), editor_(editor), displayName_(NamedEdit(this, "displayName")),
      port_(NamedEdit(this, "port")), portNumber_(port_, kPortNumbers), forward_(new QCheckBox(
                                          "&Forward messages that triggered no actions to one or more", this))
{
    SetDialogHelp(this, kIncomingAdvancedDialogId);
    setWindowTitle("Incoming Mail Account - Advanced");
    setObjectName("incomingAdvancedDialog");
    auto* timeoutLabel = new QLabel(this);
    timeout_ = new CTimeoutSlider(timeoutLabel, this);
    timeout_->setObjectName("timeout");
    timeout_->setOrientation(Qt::Horizontal);
    // These bounds in seconds are also the ones SetTimeout clamps to. They are set before the
    // change handler, so a value that moves into the range at this point is not taken for the
    // user's choice.
    timeout_->setRange(10, 600);
    timeout_->SetChangeHandler([this](int seconds) {
        if (!showingTimeout_)
            editor_.SetTimeout(seconds);
    });
    forward_->setObjectName("forwardUnhandled");
    auto* addresses = new CURLLink("addresses", {}, this);
    addresses->setObjectName("forwardAddresses");
    addresses->SetActivateHandler([this] { OnAddresses(); });
    SetControlId(kDisplayNameId, displayName_);
    SetControlId(kPortId, port_);
    SetControlId(kTimeoutId, timeout_);
    SetControlId(kForwardId, forward_);

    auto* hint = new QLabel("Type the name by which you want to refer to this account. \nFor "
                            "example: \"Work\" or \"Sign-Ups\".",
                            this);
    auto* slider = new QHBoxLayout;
    slider->addWidget(new QLabel("Short", this));
    slider->addWidget(timeout_, 1);
    slider->addWidget(new QLabel("Long", this));
    slider->addWidget(timeoutLabel);
    auto* connection = new QFormLayout;
    connection->addRow("&Port number:", port_);
    connection->addRow(MakeBuddyLabel("&Timeout:", timeout_, this), slider);
    auto* forwardRow = new QHBoxLayout;
    forwardRow->addWidget(forward_);
    forwardRow->addWidget(addresses);
    forwardRow->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new CStaticSeparator("General", this));
    layout->addWidget(hint);
    auto* name = new QFormLayout;
    name->addRow("Display &name:", displayName_);
    layout->addLayout(name);
    layout->addWidget(new CStaticSeparator("Connection", this));
    layout->addLayout(connection);
    layout->addWidget(new CStaticSeparator("Forwarding", this));
    layout->addLayout(forwardRow);
    layout->addWidget(MakeOkCancelButtons(this));

    connect(displayName_, &QLineEdit::textEdited, this,
            [this](const QString& text) { editor_.SetDisplayName(text.toStdString()); });
    // A text that is no port reaches the account never; OK refuses it.
    connect(port_, &QLineEdit::textEdited, this, [this](const QString& text) {
        // While the text cannot be read, the editor keeps the last port that could, which is why
        // Validate has to look at the text itself.
        if (const auto port = kPortNumbers.Read(text.toStdString()))
            editor_.SetPort(*port);
    });
    connect(forward_, &QCheckBox::clicked, this,
            [this](bool checked) { editor_.SetForwardUnhandled(checked); });

    // From here on the editor calls this view, so the slider, the number box and the other
    // controls must already exist.
    editor_.AttachView(*this);
    editor_.UpdateViews();
}

CIncomingMailAccountAdvancedDialog::~CIncomingMailAccountAdvancedDialog()
{
    // The dialog that opened this one goes on using the editor, so this view has to leave it
    // first.
    editor_.DetachView(*this);
}

void CIncomingMailAccountAdvancedDialog::SetPortReadOnly(bool readOnly)
{
    port_->setReadOnly(readOnly);
}

void CIncomingMailAccountAdvancedDialog::SetDisplayName(const std::string& value)
{
    ShowText(displayName_, value);
}

void CIncomingMailAccountAdvancedDialog::SetPort(int port)
{
    portNumber_.Show(port);
}

void CIncomingMailAccountAdvancedDialog::SetTimeout(int seconds)
{
    // Only the user's moves reach the account; a time outside the slider's range (written by hand)
    // shows at the nearer end.
    showingTimeout_ = true;
    // With the range of 10 to 600, a stored 5 shows as 10 and 900 shows as 600, while 60 shows
    // unchanged. The flag is set around the call because moving the slider runs its change
    // handler, which would otherwise write the clamped number over the stored one.
    timeout_->SetValue(std::clamp(seconds, timeout_->minimum(), timeout_->maximum()));
    showingTimeout_ = false;
}

void CIncomingMailAccountAdvancedDialog::SetForwardUnhandled(bool forward)
{
    forward_->setChecked(forward);
}

// No control displays the list; it is kept until the user opens it through the link.
void CIncomingMailAccountAdvancedDialog::SetForwardAddressList(const std::string& addresses)
{
    forwardList_ = addresses;
}

// Sets a flag and leaves the wording to Validate. This is the one refusal the dialog handles, as
// the display name is edited here.
bool CIncomingMailAccountAdvancedDialog::OnDisplayNameNotUnique()
{
    refused_ = true;
    return false;
}

void CIncomingMailAccountAdvancedDialog::Validate(int& id, std::string& message)
{
    refused_ = false;
    // The port's text is checked before the editor is asked: an unreadable text was never passed
    // on, so the editor would be judging the previous port.
    if (const auto refusal = portNumber_.Refusal(kPortNumberWhat)) {
        id = kPortId;
        message = *refusal;
        return;
    }
    try {
        // A refusal for another reason, such as a missing server name, does not hold this dialog
        // back; the first dialog reports it on its own OK.
        if (editor_.Validate(*this) || !refused_)
            return;
        id = kDisplayNameId;
        message = "Enter a unique display name";
    } catch (const std::exception& error) {
        id = kOkButtonId;
        message = error.what();
    }
}

// Lets the user edit the forwarding addresses in a working copy. Entries without an address are
// left out of it, and Cancel leaves both the kept list and the editor as they were.
void CIncomingMailAccountAdvancedDialog::OnAddresses()
{
    std::vector<std::string> addresses;
    for (const EmailAddress& address : EmailAddressList(forwardList_))
        if (!address.GetAddress().empty())
            addresses.push_back(address.Format());
    CAddressesDialog dialog(addresses, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    std::string joined;
    for (const std::string& address : addresses)
        joined += (joined.empty() ? "" : ", ") + address;
    // The local copy is renewed as well, so opening the list again starts from the accepted
    // addresses.
    forwardList_ = joined;
    editor_.SetForwardAddressList(joined);
}
