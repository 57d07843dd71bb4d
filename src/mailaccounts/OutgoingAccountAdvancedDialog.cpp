/*
 * Edits the less common settings of one outgoing server on three pages that share a single
 * presenter. Each page builds its controls, attaches itself as a view and is filled through the
 * setters the presenter calls. On validation a page writes its controls to the presenter and has
 * it check the account; a failed check comes back through the page's error operations, which store
 * a control id and a text for Validate to return. The limits page hands rule changes to the
 * presenter directly, and the sheet builds the pages up front so that each takes part.
 */
#include "mailaccounts/OutgoingAccountAdvancedDialog.h"

#include "controls/BuddyLabel.h"
#include "controls/DialogHelp.h"
#include "controls/TimeoutSlider.h"
#include "mailaccounts/DialogFields.h"
#include "mailaccounts/ThrottleRuleDialog.h"
#include "utility/time/TimeUnits.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

// The template ids of the windows here, which name their help topics.
constexpr int kOutgoingGeneralPageId = 423;
constexpr int kOutgoingConnectionPageId = 424;
constexpr int kOutgoingLimitsPageId = 425;

COutgoingMailAccountPage::COutgoingMailAccountPage(const QString& title,
                                                   OutgoingMailAccountEditor& editor,
                                                   QWidget* parent)
    : CPropertyPageExt(title, parent), editor_(editor)
{
}

COutgoingMailAccountPage::~COutgoingMailAccountPage()
{
    // Attaching happens in BuildPage, hence the test. The presenter must outlive the page, as it
    // is called here.
    if (IsBuilt())
        editor_.DetachView(static_cast<OutgoingMailAccountEditorView__&>(*this));
}

void COutgoingMailAccountPage::BuildPage()
{
    // The controls come first because the setters write straight into them; port_, for one, is
    // empty until BuildControls fills it.
    BuildControls();
    editor_.AttachView(static_cast<OutgoingMailAccountEditorView__&>(*this));
    editor_.UpdateViews();
}

// Keeps the control id and text until Validate copies them out. The fixed result false lets a
// caller refuse and fail in one return statement, be it WriteControls or an error operation the
// presenter calls.
bool COutgoingMailAccountPage::Refuse(int id, std::string message)
{
    refusedId_ = id;
    refusal_ = std::move(message);
    return false;
}

void COutgoingMailAccountPage::Validate(int& id, std::string& message)
{
    // A refusal left from an earlier attempt must not be reported again.
    refusedId_ = -1;
    refusal_.clear();
    try {
        // The && keeps the presenter from validating when a box has already been refused, so the
        // box's own message stands. On success id and message are left as the caller passed them.
        if (WriteControls() && editor_.Validate(*this))
            return;
        id = refusedId_;
        message = refusal_;
    } catch (const std::exception& error) {
        // An exception belongs to no particular control, so the id is -1 and only its text is
        // passed on.
        id = refusedId_ = -1;
        message = error.what();
    }
}

COutgoingMailAccountGeneralPage::COutgoingMailAccountGeneralPage(OutgoingMailAccountEditor& editor,
                                                                 QWidget* parent)
    : COutgoingMailAccountPage("General", editor, parent)
{
    setObjectName("generalPage");
    SetDialogHelp(this, kOutgoingGeneralPageId);
}

void COutgoingMailAccountGeneralPage::BuildControls()
{
    displayName_ = NamedEdit(this, "displayName");
    SetControlId(kDisplayNameId, displayName_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Type the name by which you want to refer to this server.", this));
    auto* label = new QLabel("Display &name:", this);
    label->setBuddy(displayName_);
    layout->addWidget(label);
    layout->addWidget(displayName_);
    layout->addWidget(new QLabel("Example: Direct Delivery or My ISP's Relay", this));
    layout->addStretch();
}

bool COutgoingMailAccountGeneralPage::WriteControls()
{
    // The name goes over unchecked; the presenter's validation answers a missing or duplicate one
    // through DisplayNameMissing or DisplayNameNotUnique, which point at this box.
    editor_.SetDisplayName(displayName_->text().toStdString());
    return true;
}

void COutgoingMailAccountGeneralPage::SetDisplayName(const std::string& value)
{
    displayName_->setText(QString::fromStdString(value));
}

bool COutgoingMailAccountGeneralPage::DisplayNameNotUnique()
{
    return Refuse(kDisplayNameId, "Type a unique display name into the \"Display name\" text box.");
}

bool COutgoingMailAccountGeneralPage::DisplayNameMissing()
{
    return Refuse(kDisplayNameId, "Type a display name into the \"Display name\" text box.");
}

COutgoingMailAccountConnectionPage::COutgoingMailAccountConnectionPage(
    OutgoingMailAccountEditor& editor, QWidget* parent)
    : COutgoingMailAccountPage("Connection", editor, parent)
{
    setObjectName("connectionPage");
    SetDialogHelp(this, kOutgoingConnectionPageId);
}

void COutgoingMailAccountConnectionPage::BuildControls()
{
    QLineEdit* port = NamedEdit(this, "port");
    // The number boxes are optionals because they wrap edit fields that exist only from here on;
    // SetPort and the other setters need them filled.
    port_.emplace(port, kPortNumbers);
    portLabel_ = new QLabel("&Port number:", this);
    portLabel_->setBuddy(port);
    auto* timeoutLabel = new QLabel(this);
    timeoutLabel->setObjectName("timeoutLabel");
    timeout_ = new CTimeoutSlider(timeoutLabel, this);
    timeout_->setObjectName("timeout");
    timeout_->setOrientation(Qt::Horizontal);
    // The range is set before the change handler, so a value that Qt moves into 10 to 600 here
    // does not reach the presenter as a user's choice.
    timeout_->setRange(10, 600);
    // Only the user's moves reach the presenter: a stored value shown as 60 stays stored as it is.
    timeout_->SetChangeHandler([this](int seconds) {
        if (!showingTimeout_)
            editor_.SetTimeout(seconds);
    });
    QLineEdit* maxConnections = NamedEdit(this, "maxConnections");
    maxConnections_.emplace(maxConnections, kConnectionCounts);
    QLineEdit* reconnectEvery = NamedEdit(this, "reconnectEvery");
    reconnect_.emplace(reconnectEvery, kMessagesPerConnection);
    SetControlId(kPortId, port);
    SetControlId(kTimeoutId, timeout_);
    SetControlId(kMaxConnectionsId, maxConnections);
    SetControlId(kReconnectId, reconnectEvery);

    auto* slider = new QHBoxLayout;
    slider->addWidget(new QLabel("Short", this));
    slider->addWidget(timeout_, 1);
    slider->addWidget(new QLabel("Long", this));
    slider->addWidget(timeoutLabel);
    auto* reconnect = new QHBoxLayout;
    reconnect->addWidget(reconnectEvery);
    reconnect->addWidget(new QLabel("messages", this));
    auto* form = new QFormLayout(this);
    form->addRow(portLabel_, port);
    form->addRow(MakeBuddyLabel("&Timeout:", timeout_, this), slider);
    form->addRow("&Max. connections:", maxConnections);
    form->addRow(MakeBuddyLabel("&Reconnect every:", reconnectEvery, this), reconnect);
}

bool COutgoingMailAccountConnectionPage::WriteControls()
{
    // A disabled port is neither checked nor written, so whatever its box shows cannot block the
    // sheet. The chain stops at the first refusal: if the connection count is refused, the port
    // has already been handled and the messages per connection are not looked at.
    return (!port_->Box()->isEnabled() ||
            WriteNumber(*port_, kPortId, kPortNumberWhat, &Editor::SetPort)) &&
           WriteNumber(*maxConnections_, kMaxConnectionsId, "The number of connections",
                       &Editor::SetMaxConnections) &&
           WriteNumber(*reconnect_, kReconnectId, "The number of messages per connection",
                       &Editor::SetMaxMessagesPerConnection);
}

bool COutgoingMailAccountConnectionPage::WriteNumber(const CStoredNumberBox& box, int id,
                                                     const char* what, void (Editor::*set)(int))
{
    // There are three outcomes: a refusal stops the page with the message at this control; a
    // number goes to the presenter through the given setter; neither of them counts as success and
    // leaves the presenter's value as it is.
    if (const auto refusal = box.Refusal(what))
        return Refuse(id, *refusal);
    if (const auto number = box.Number())
        (editor_.*set)(*number);
    return true;
}

void COutgoingMailAccountConnectionPage::SetMaxMessagesPerConnection(int value)
{
    reconnect_->Show(value);
}

void COutgoingMailAccountConnectionPage::SetMaxConnections(int value)
{
    maxConnections_->Show(value);
}

void COutgoingMailAccountConnectionPage::SetTimeout(int seconds)
{
    // Only the user's moves reach the account; a time outside the slider's range (written by hand)
    // shows at the nearer end.
    showingTimeout_ = true;
    // With the range of 10 to 600, a stored 900 shows as 600 and a stored 5 as 10. The flag set
    // around the call makes the change handler skip the presenter, which therefore keeps 900 or 5.
    timeout_->SetValue(std::clamp(seconds, timeout_->minimum(), timeout_->maximum()));
    showingTimeout_ = false;
}

void COutgoingMailAccountConnectionPage::EnablePort(bool enabled)
{
    // WriteControls reads this enabled state to decide whether the port counts.
    port_->Box()->setEnabled(enabled);
    portLabel_->setEnabled(enabled);
}

void COutgoingMailAccountConnectionPage::SetPort(int port)
{
    port_->Show(port);
}

COutgoingMailAccountLimitsPage::COutgoingMailAccountLimitsPage(OutgoingMailAccountEditor& editor,
                                                               QWidget* parent)
    : COutgoingMailAccountPage("Limits", editor, parent)
{
    setObjectName("limitsPage");
    SetDialogHelp(this, kOutgoingLimitsPageId);
}

void COutgoingMailAccountLimitsPage::BuildControls()
{
    rules_ = new QTreeWidget(this);
    rules_->setObjectName("rules");
    rules_->setRootIsDecorated(false);
    rules_->setHeaderLabels({"Messages", "Period"});
    rules_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Needed for eventFilter to see the Delete, Backspace and Space keys pressed in the list.
    rules_->installEventFilter(this);
    auto* add = new QPushButton("A&dd…", this);
    add->setObjectName("addRule");
    delete_ = new QPushButton("Dele&te", this);
    delete_->setObjectName("deleteRule");
    edit_ = new QPushButton("&Edit…", this);
    edit_->setObjectName("editRule");
    // Nothing is selected yet; from here on the selection handler below switches both buttons.
    delete_->setEnabled(false);
    edit_->setEnabled(false);
    useDomainFilter_ = new QCheckBox("Do n&ot send through this server to certain domains", this);
    useDomainFilter_->setObjectName("useDomainFilter");
    domainFilter_ = NamedEdit(this, "domainFilter");
    auto* listLabel = new QLabel("Domain &list:", this);
    listLabel->setBuddy(domainFilter_);
    auto* example = new QLabel("Example: yahoo.com,aol.com", this);
    // The label, the box and the example are kept together so that EnableDomainFilter can switch
    // them as one.
    domainFilterRow_ = {listLabel, domainFilter_, example};
    SetControlId(kRulesId, rules_);
    SetControlId(kUseDomainFilterId, useDomainFilter_);
    SetControlId(kDomainFilterId, domainFilter_);

    connect(rules_, &QTreeWidget::itemSelectionChanged, this, [this] {
        const bool selected = !rules_->selectedItems().isEmpty();
        delete_->setEnabled(selected);
        edit_->setEnabled(selected);
    });
    connect(rules_, &QTreeWidget::itemDoubleClicked, this, [this] { OnEdit(); });
    connect(add, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(edit_, &QPushButton::clicked, this, [this] { OnEdit(); });
    connect(delete_, &QPushButton::clicked, this, [this] { OnDelete(); });
    // clicked fires for the user's clicks but not for setChecked, which is why SetUseDomainFilter
    // calls EnableDomainFilter itself.
    connect(useDomainFilter_, &QCheckBox::clicked, this, [this] { EnableDomainFilter(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* button : {add, delete_, edit_})
        buttons->addWidget(button);
    auto* filter = new QHBoxLayout;
    filter->addWidget(listLabel);
    filter->addWidget(domainFilter_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MakeBuddyLabel("&Sending limits:", rules_, this));
    layout->addWidget(rules_, 1);
    layout->addLayout(buttons);
    layout->addWidget(useDomainFilter_);
    layout->addLayout(filter);
    layout->addWidget(example);
}

bool COutgoingMailAccountLimitsPage::WriteControls()
{
    // The domain text is written even when the check box is off, so unticking it does not lose
    // what was typed.
    editor_.SetUseDomainFilter(useDomainFilter_->isChecked());
    editor_.SetDomainFilter(domainFilter_->text().toStdString());
    return true;
}

void COutgoingMailAccountLimitsPage::SetUseDomainFilter(bool value)
{
    useDomainFilter_->setChecked(value);
    EnableDomainFilter();
}

void COutgoingMailAccountLimitsPage::EnableDomainFilter()
{
    for (QWidget* control : domainFilterRow_)
        control->setEnabled(useDomainFilter_->isChecked());
}

void COutgoingMailAccountLimitsPage::SetDomainFilter(const std::string& value)
{
    domainFilter_->setText(QString::fromStdString(value));
}

void COutgoingMailAccountLimitsPage::SetRules(const ThrottleRuleMap& rules)
{
    rules_->setUpdatesEnabled(false);
    rules_->clear();
    for (const auto& [id, rule] : rules) {
        auto* item = new QTreeWidgetItem(
            rules_, {QString::number(rule.GetMaxDeliveryCount()),
                     QString::fromStdString(TimeUnitToString(rule.GetTimeUnitMinutes()))});
        // The rule id travels with the item, so SelectedRule does not depend on the row's
        // position: a rule with id 7 in the first row still yields 7.
        item->setData(0, Qt::UserRole, id);
    }
    rules_->setUpdatesEnabled(true);
}

bool COutgoingMailAccountLimitsPage::SelectedRule(int& ruleId) const
{
    const auto selected = rules_->selectedItems();
    if (selected.isEmpty())
        return false;
    ruleId = selected.first()->data(0, Qt::UserRole).toInt();
    return true;
}

void COutgoingMailAccountLimitsPage::OnAdd()
{
    // The dialog is declared after the rule object it refers to and so goes away first. Its result
    // is not needed: this page fills the list only in SetRules, when the presenter calls it.
    auto rule = editor_.AddRule();
    COutgoingMailAccountThrottleDialog dialog(*rule, this);
    dialog.exec();
}

void COutgoingMailAccountLimitsPage::OnEdit()
{
    int ruleId = 0;
    if (!SelectedRule(ruleId))
        return;
    auto rule = editor_.EditRule(ruleId);
    // Tells the dialog that the rule already exists, where OnAdd relies on the default.
    COutgoingMailAccountThrottleDialog dialog(*rule, this,
                                              COutgoingMailAccountThrottleDialog::Rule::stored);
    dialog.exec();
}

void COutgoingMailAccountLimitsPage::OnDelete()
{
    int ruleId = 0;
    // Deletes at once, without a question; with nothing selected the key press has no effect.
    if (SelectedRule(ruleId))
        editor_.DeleteRule(ruleId);
}

bool COutgoingMailAccountLimitsPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == rules_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Returning true keeps the list from handling the key as well.
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            OnDelete();
            return true;
        }
        if (key == Qt::Key_Space) {
            OnEdit();
            return true;
        }
    }
    return COutgoingMailAccountPage::eventFilter(watched, event);
}

COutgoingMailAccountAdvancedDialog::COutgoingMailAccountAdvancedDialog(
    OutgoingMailAccountEditor& editor, QWidget* parent)
    : CPropertySheetExt("Outgoing Mail Server - Advanced", GetStandardButtonCaptions(), parent, 0)
{
    setObjectName("advancedSettings");
    // The pages belong to their Qt parent, not to this list. Their destructors call the presenter,
    // so editor must outlive the sheet.
    const std::initializer_list<COutgoingMailAccountPage*> pages = {
        new COutgoingMailAccountGeneralPage(editor, this),
        new COutgoingMailAccountConnectionPage(editor, this),
        new COutgoingMailAccountLimitsPage(editor, this)};
    for (COutgoingMailAccountPage* page : pages)
        AddPage(page);
    // Every page is attached and validated, also one the user never opens.
    for (COutgoingMailAccountPage* page : pages)
        page->EnsureBuilt();
}
