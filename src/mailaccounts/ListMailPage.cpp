/*
 * Lets the user choose a mailing list's incoming account, its bounce and loop handling, and its
 * outgoing servers. Two editors hold these settings from construction on, while the controls
 * appear only in BuildPage, so checking, committing and asking for changes go to the editors and
 * need no controls. Once built, the page is a view of both: user actions write to the editors, and
 * the editors fill the controls through SetSettings and SetServers. After the mail settings have
 * been opened and changed, the page refreshes itself and may choose an account or a server where
 * none is selected.
 */
#include "mailaccounts/ListMailPage.h"

#include "controls/BuddyLabel.h"
#include "controls/CharacterLimit.h"
#include "controls/DialogHelp.h"
#include "controls/PlainText.h"
#include "controls/Separator.h"
#include "controls/UrlLink.h"
#include "datalayer/CMailingList.h"
#include "mailaccounts/BounceHandlingDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The page's template id, which names its help topic.
constexpr int kListMailPageId = 399;

namespace {

// Fails every check without showing anything: the page's quiet validation.
struct QuietIncomingView : ListIncomingMailSettingsEditor::View {
    bool OnAccountMissing() override { return false; }
    bool OnLoopAddressMissing() override { return false; }
    bool OnAccountAddressInvalid() override { return false; }
};

struct QuietOutgoingView : ListOutgoingMailSettingsEditor::View {
    bool OnServerMissing() override { return false; }
};

// Restores the flag however the filling ends.
class Updating {
public:
    // Must not be nested on one flag: the destructor sets false rather than the earlier value, so
    // an inner guard would end the outer one's protection.
    explicit Updating(bool& flag) : flag_(flag) { flag_ = true; }
    ~Updating() { flag_ = false; }

private:
    bool& flag_;
};

// Adding to an emptied box makes its first entry current, so callers set the wanted index
// afterwards.
void Fill(QComboBox* box, const std::vector<std::string>& names)
{
    box->clear();
    for (const std::string& name : names)
        box->addItem(QString::fromStdString(name));
}

// No entry, or "(none)".
bool ShowsNone(const QComboBox* box)
{
    return box->currentIndex() < 0 || box->currentText() == ListOutgoingMailSettingsEditor::kNone;
}

} // namespace

CListMailProp::CListMailProp(const DataLayer::CMailingList& list, bool changed,
                             const Stores& stores, MailSettingsOpener opener, QWidget* parent)
    : CListPropertyPage("Mail Settings", parent), incoming_(changed, list, stores.dataFolder),
      outgoing_(changed, list, stores.sendDaemon, stores.throttle), opener_(std::move(opener))
{
    SetDialogHelp(this, kListMailPageId);
    // No view is attached yet, so a choice made here goes into the editors and becomes visible
    // when BuildPage fills the controls.
    if (changed) {
        incoming_.ChooseTheOnlyAccount();
        outgoing_.ChooseTheOnlyServer();
    }
}

CListMailProp::~CListMailProp()
{
    // The views are attached in BuildPage, so a page that was never built has nothing to detach.
    if (!IsBuilt())
        return;
    // The page has two View bases. The cast names the one meant, the same that BuildPage attached
    // to this editor.
    incoming_.DetachView(static_cast<ListIncomingMailSettingsEditor::View&>(*this));
    outgoing_.DetachView(static_cast<ListOutgoingMailSettingsEditor::View&>(*this));
}

// The order matters: connecting needs the controls, and the editors can fill them only after the
// page is attached as their view.
void CListMailProp::BuildPage()
{
    BuildControls();
    ConnectControls();
    incoming_.AttachView(static_cast<ListIncomingMailSettingsEditor::View&>(*this));
    outgoing_.AttachView(static_cast<ListOutgoingMailSettingsEditor::View&>(*this));
    incoming_.Reload();
    outgoing_.UpdateViews();
}

void CListMailProp::BuildControls()
{
    // Gives a control its object name and its id, the one Validate reports, and returns it with
    // its own type so that it can be assigned directly to the typed member.
    const auto named = [this]<typename Widget>(Widget* widget, const char* name, int id) {
        widget->setObjectName(name);
        SetControlId(id, widget);
        return widget;
    };
    account_ = named(new QComboBox(this), "incomingAccount", kIncomingAccountId);
    incomingAccounts_ = named(new QPushButton("&Incoming Mail Accounts…", this), "incomingAccounts",
                              kIncomingAccountsId);
    handleBounces_ = named(new QCheckBox("Enable &returned (bounced) message", this),
                           "handleBounces", kHandleBouncesId);
    bounceHandling_ = named(new CURLLink("handling", {}, this), "bounceHandling", kBounceHandlingId);
    replyTo_ = named(new QCheckBox("Default &sender email address is in Reply-To: header field", this),
                     "replyTo", kReplyToId);
    detectLoops_ = named(new QCheckBox("&Detect and prevent autoresponder loops", this),
                         "detectLoops", kDetectLoopsId);
    redirectLoops_ = named(
        new QCheckBox("R&edirect messages causing loop to a separate email address:", this),
        "redirectLoops", kRedirectLoopsId);
    loopAddress_ = named(new QLineEdit(this), "loopAddress", kLoopAddressId);
    // Limits typing to the length the mailing list allows for this field.
    LimitCharacters(*loopAddress_, DataLayer::CMailingList::maxLoopAddressLength);
    primary_ = named(new QComboBox(this), "primaryServer", kPrimaryServerId);
    outgoingServers_ = named(new QPushButton("&Outgoing Mail Servers…", this), "outgoingServers",
                             kOutgoingServersId);
    secondary_ = named(new QComboBox(this), "secondaryServer", kSecondaryServerId);
    // Without an opener there is nothing to show, so both buttons are disabled.
    incomingAccounts_->setEnabled(static_cast<bool>(opener_));
    outgoingServers_->setEnabled(static_cast<bool>(opener_));

    auto* accountRow = new QHBoxLayout;
    accountRow->addWidget(account_, 1);
    accountRow->addWidget(incomingAccounts_);
    auto* bounceRow = new QHBoxLayout;
    bounceRow->addWidget(handleBounces_);
    bounceRow->addWidget(bounceHandling_);
    bounceRow->addStretch();
    auto* reading = new QFormLayout;
    reading->addRow(MakeBuddyLabel("Incoming mail &account:", account_, this), accountRow);
    auto* primaryRow = new QHBoxLayout;
    primaryRow->addWidget(primary_, 1);
    primaryRow->addWidget(outgoingServers_);
    auto* secondaryRow = new QHBoxLayout;
    secondaryRow->addWidget(secondary_, 1);
    secondaryRow->addWidget(new QLabel("(optional)", this));
    auto* sending = new QFormLayout;
    sending->addRow("Primary server:", primaryRow);
    sending->addRow("Secondary server:", secondaryRow);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new CStaticSeparator("Reading mail", this));
    layout->addLayout(reading);
    layout->addLayout(bounceRow);
    for (QWidget* control : std::initializer_list<QWidget*>{replyTo_, detectLoops_, redirectLoops_,
                                                            loopAddress_})
        layout->addWidget(control);
    layout->addWidget(new CStaticSeparator("Sending mail", this));
    layout->addLayout(sending);
    layout->addStretch();
}

void CListMailProp::ConnectControls()
{
    // User actions only: the page's own filling raises none of these.
    connect(account_, &QComboBox::activated, this, [this] {
        if (!updating_)
            incoming_.SelectAccountByName(account_->currentText().toStdString());
    });
    // Ties a check box to a field of the incoming editor. The address of the field is captured,
    // not the reference parameter, which ends with this call; the field itself lives in the page's
    // own editor. With always set, a click is stored even while the page is being filled.
    const auto follow = [this](QCheckBox* box, bool& field, bool always) {
        connect(box, &QCheckBox::clicked, this, [this, target = &field, always](bool checked) {
            if (updating_ && !always)
                return;
            *target = checked;
            incoming_.SetModified();
            // Needed when loop detection is clicked; for the other boxes it repeats the present
            // state.
            EnableLoopRedirect();
        });
    };
    follow(handleBounces_, incoming_.handleBounces, false);
    follow(replyTo_, incoming_.senderInReplyTo, false);
    follow(detectLoops_, incoming_.detectLoops, true);
    follow(redirectLoops_, incoming_.redirectLoops, true);
    connect(loopAddress_, &QLineEdit::textEdited, this, [this] {
        if (updating_)
            return;
        incoming_.loopAddress = EditedText(*loopAddress_);
        incoming_.SetModified();
    });
    // The editor takes the selection as one list, primary first, so a change in either box sends
    // both names.
    for (QComboBox* server : {primary_, secondary_})
        connect(server, &QComboBox::activated, this, [this] {
            outgoing_.SetSelectedServers(
                {primary_->currentText().toStdString(), secondary_->currentText().toStdString()});
        });
    // The dialog works on the same incoming editor, so its OK changes this page's settings without
    // any result being handed back.
    bounceHandling_->SetActivateHandler([this] {
        CBounceHandlingDialog dialog(incoming_, window());
        dialog.exec();
    });
    connect(incomingAccounts_, &QPushButton::clicked, this, [this] { OpenMailSettings(0); });
    connect(outgoingServers_, &QPushButton::clicked, this, [this] { OpenMailSettings(1); });
}

// Both controls depend on detection alone. Switching it off disables them but keeps the tick and
// the address, which return to use when it is switched on again.
void CListMailProp::EnableLoopRedirect()
{
    redirectLoops_->setEnabled(detectLoops_->isChecked());
    loopAddress_->setEnabled(detectLoops_->isChecked());
}

// The bounce classes are left unnamed because the page has no control for them; the bounce
// handling dialog shows them.
void CListMailProp::SetSettings(const std::vector<std::string>& accountNames,
                                const std::string& currentAccountName, bool handleBounces, int&,
                                bool senderInReplyTo, bool detectLoops, bool redirectLoops,
                                std::string& loopAddress)
{
    Updating updating(updating_);
    // The selection is set after filling, which would otherwise leave the first account current. A
    // name that is not found gives index -1, an empty box, which ShowsNone counts as no choice.
    Fill(account_, accountNames);
    // The combo box's own search, which ignores case.
    account_->setCurrentIndex(
        account_->findText(QString::fromStdString(currentAccountName), Qt::MatchFixedString));
    handleBounces_->setChecked(handleBounces);
    replyTo_->setChecked(senderInReplyTo);
    detectLoops_->setChecked(detectLoops);
    redirectLoops_->setChecked(redirectLoops);
    ShowStoredText(*loopAddress_, loopAddress);
    // Setting a check box from code raises no clicked signal, so the dependent controls have to be
    // brought in line here.
    EnableLoopRedirect();
}

void CListMailProp::SetServers(const std::vector<std::string>& allNames,
                               const std::vector<std::string>& selectedNames)
{
    Updating updating(updating_);
    Fill(primary_, allNames);
    Fill(secondary_, allNames);
    const auto select = [](QComboBox* box, const std::string& name) {
        box->setCurrentIndex(box->findText(QString::fromStdString(name), Qt::MatchFixedString));
    };
    const std::string none = ListOutgoingMailSettingsEditor::kNone;
    // The position in the list decides the role. No names show "(none)" in both boxes; one name,
    // A, shows A as primary and "(none)" as secondary; names after the second are not shown.
    select(primary_, selectedNames.empty() ? none : selectedNames[0]);
    select(secondary_, selectedNames.size() < 2 ? none : selectedNames[1]);
}

// Stores the reason for Validate and returns false, which the callbacks pass on as the failed
// check.
bool CListMailProp::Record(int id, const char* message)
{
    refusedId_ = id;
    refusal_ = message;
    return false;
}

bool CListMailProp::OnAccountMissing()
{
    return Record(kIncomingAccountId,
                  "Select the account the program will use to download new mail from.");
}

bool CListMailProp::OnLoopAddressMissing()
{
    return Record(kLoopAddressId,
                  "Type the email address you want to redirect messages causing loops.");
}

bool CListMailProp::OnAccountAddressInvalid()
{
    return Record(kIncomingAccountId,
                  "The incoming mail account has an invalid email address.\n\nTo fix it, click "
                  "\"Incoming Mail Accounts\", double-click the account, and type the correct "
                  "address in the \"Email address\" text box.");
}

bool CListMailProp::OnServerMissing()
{
    return Record(kPrimaryServerId,
                  "Select at least one server the program will use to send messages.");
}

void CListMailProp::Validate(int& id, std::string& message)
{
    refusedId_ = -1;
    refusal_.clear();
    // The outgoing settings are checked only when the incoming ones pass, so the user is told of
    // one problem at a time, in the order of the page.
    if (incoming_.Validate(*this) && outgoing_.Validate(*this))
        return;
    id = refusedId_;
    message = refusal_;
}

// Answers the same question as Validate but leaves the recorded refusal untouched, because the
// quiet views take the callbacks. An exception during the checks counts as not valid.
bool CListMailProp::IsValid()
{
    try {
        QuietIncomingView incoming;
        QuietOutgoingView outgoing;
        return incoming_.Validate(incoming) && outgoing_.Validate(outgoing);
    } catch (...) {
        return false;
    }
}

bool CListMailProp::IsModified()
{
    return incoming_.IsModified() || outgoing_.IsModified();
}

void CListMailProp::Commit()
{
    incoming_.Commit();
    outgoing_.Commit();
}

void CListMailProp::AddConstraint(ListIncomingMailSettingsEditor::Constraint& constraint)
{
    incoming_.AddConstraint(constraint);
}

// The opener receives both editors and the page to start on, 0 for incoming accounts and 1 for
// outgoing servers. If it returns false, nothing is refreshed. Otherwise the boxes are refilled
// first, because ChooseDefaults reads its candidates from them.
void CListMailProp::OpenMailSettings(int startPage)
{
    if (!opener_ || !opener_(window(), startPage, incoming_, outgoing_))
        return;
    incoming_.Reload();
    outgoing_.UpdateViews();
    ChooseDefaults();
}

// Selects the last entry where the settings fail their check and nothing is chosen; an existing
// choice is never replaced.
void CListMailProp::ChooseDefaults()
{
    QuietOutgoingView quietOutgoing;
    // More than one entry is required, so a box holding just "(none)" offers no candidate. With
    // "(none)", A and B the count is 3 and index 2, B, becomes the primary server; no secondary is
    // named.
    if (!outgoing_.Validate(quietOutgoing) && primary_->count() > 1 && ShowsNone(primary_) &&
        ShowsNone(secondary_)) {
        outgoing_.SetSelectedServers({primary_->itemText(primary_->count() - 1).toStdString()});
        outgoing_.UpdateViews();
    }
    QuietIncomingView quietIncoming;
    // At least two accounts must be listed. With A and B and neither selected, B is taken, and the
    // reload then shows it.
    if (!incoming_.Validate(quietIncoming) && account_->count() >= 2 && ShowsNone(account_)) {
        incoming_.SelectAccountByName(account_->itemText(account_->count() - 1).toStdString());
        incoming_.Reload();
    }
}
