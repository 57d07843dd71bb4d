/*
 * Runs the dialog that edits one mail filter rule and tests it live against a sample message. The
 * controls hold the check marks, while words, addresses and their flags live in the rule itself;
 * Apply merges the controls into the rule, and Preview does that before it tests the sample.
 * Clicks and sample changes all end in Preview, so the caller's rule changes while the dialog is
 * open, before OK is pressed. The word and address editors work on a copy of the rule that
 * replaces it only when they are accepted.
 */
#include "lists/CConditionsDialog.h"

#include "controls/AddressesDialog.h"
#include "controls/BuddyLabel.h"
#include "controls/DeferredCallQueue.h"
#include "controls/DeferredCallTimer.h"
#include "controls/DialogHelp.h"
#include "controls/MatchPreviewCtrl.h"
#include "controls/PopUpMenuButton.h"
#include "controls/UrlLink.h"
#include "controls/WordsDialog.h"
#include "engine/EngineRegistry.h"
#include "lists/SampleMessageSource.h"
#include "utility/runtime/ZqkException.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The template ids of the two variants, which name their help topics: with the sender condition
// (autoresponders) and without it (subscribe and unsubscribe requests).
constexpr int kSenderFilterDialogId = 282;
constexpr int kRequestFilterDialogId = 286;

// Green frames a sample the rule takes, red one it does not take or could not be tested on.
const QColor kSampleMatchesColor(64, 147, 45);
const QColor kSampleFailsColor(255, 0, 0);

std::vector<std::string> FilterAddressEntries(const DataLayer::CAddressesInMem& addresses)
{
    return {addresses.begin(), addresses.end()};
}

// Replaces the whole list, keeping the order of the entries; an empty vector leaves it empty.
void SetFilterAddressEntries(DataLayer::CAddressesInMem& addresses,
                             const std::vector<std::string>& entries)
{
    addresses.clear();
    for (const std::string& entry : entries)
        addresses.push_back(entry);
}

} // namespace

CConditionsDialog::CConditionsDialog(DataLayer::CMailingList list,
                                     DataLayer::BlockedAddressMapper& blocked, bool withSender,
                                     DataLayer::CRuleInMem& rule, QWidget* parent)
    : CDialogExt(parent), list_(std::move(list)), blocked_(blocked), withSender_(withSender),
      rule_(rule), deferred_(std::make_unique<DeferredCallQueue>())
{
    setObjectName("mailFilterDialog");
    SetDialogHelp(this, withSender_ ? kSenderFilterDialogId : kRequestFilterDialogId);
    setWindowTitle("Mail Filter");
    Build();
    // The rule must reach the controls before anything calls Preview, which writes the controls
    // back into the rule: setting the sample text first would overwrite the rule's conditions with
    // the state of unfilled boxes.
    PushValues(ReadMailFilter(rule_, withSender_));
    ApplyEnableRule();
    SetSampleText(GetSettingString(Settings::ParseField::Sample));
    // An empty sample raises no change, yet says so.
    Preview();
}

// Saves the sample however the dialog was closed, Cancel included. The editor still exists here,
// because Qt deletes child widgets in the base class destructor, after this body.
CConditionsDialog::~CConditionsDialog()
{
    SetSettingString(sample_->toPlainText().toStdString(), Settings::ParseField::Sample);
}

// Builds one row, a check box followed by a link that opens the editor for its words or addresses.
// The link gets the box's object name plus "Link", as in "subjectWordsLink".
QCheckBox* CConditionsDialog::AddCondition(const char* text, const char* name, const char* linkText,
                                           std::function<void()> edit)
{
    auto* box = new QCheckBox(text, conditions_);
    box->setObjectName(name);
    // Uses clicked, which fires for the user's action but not for setChecked, so PushValues can
    // set the boxes without a preview for each.
    connect(box, &QCheckBox::clicked, this, [this] { Preview(); });
    auto* link = new CURLLink(linkText, QString(), conditions_);
    link->setObjectName(QString(name) + "Link");
    link->SetActivateHandler(std::move(edit));
    auto* row = new QHBoxLayout;
    // The box's text and the link read as one sentence: a space apart, no more.
    row->setSpacing(box->fontMetrics().horizontalAdvance(' '));
    row->addWidget(box);
    row->addWidget(link);
    row->addStretch();
    // The cast relies on Build giving conditions_ a QVBoxLayout before it adds the first
    // condition.
    static_cast<QVBoxLayout*>(conditions_->layout())->addLayout(row);
    return box;
}

void CConditionsDialog::Build()
{
    all_ = new QRadioButton("&All incoming messages", this);
    all_->setObjectName("allMessages");
    matching_ = new QRadioButton("Incoming messages that match the following &conditions:", this);
    matching_->setObjectName("matchingMessages");
    // Parent of the condition boxes and of the AND/OR buttons, so that ApplyEnableRule can switch
    // them all at once. It also separates the radio buttons: Qt makes those with the same parent
    // exclude each other, so choosing AND or OR leaves the choice between all and matching
    // messages alone.
    conditions_ = new QWidget(this);
    conditions_->setLayout(new QVBoxLayout);
    // Without the sender condition from_ stays null, and ReadControls and PushValues check for
    // that.
    if (withSender_)
        from_ = AddCondition("The message is sent &from one or more specific", "fromAddresses",
                             "addresses", [this] { EditAddresses(true); });
    subject_ = AddCondition("The S&ubject line contains specific", "subjectWords", "words",
                            [this] { EditWords(true); });
    body_ = AddCondition("The &body contains specific", "bodyWords", "words",
                         [this] { EditWords(false); });
    to_ = AddCondition(withSender_ ? "The &To line contains specific"
                                   : "The T&o line contains specific",
                       "toAddresses", "addresses", [this] { EditAddresses(false); });
    conditions_->layout()->addWidget(new QLabel("What must be matched:", conditions_));
    matchAll_ = new QRadioButton("A&ll conditions above (AND)", conditions_);
    matchAll_->setObjectName("matchAll");
    matchAny_ = new QRadioButton("A&ny of the conditions above (OR)", conditions_);
    matchAny_->setObjectName("matchAny");
    conditions_->layout()->addWidget(matchAll_);
    conditions_->layout()->addWidget(matchAny_);
    for (QRadioButton* radio : {matchAll_, matchAny_})
        connect(radio, &QRadioButton::clicked, this, [this] { Preview(); });
    // By the time clicked arrives, the button is already checked, so ReadControls and
    // ApplyEnableRule see the new choice. Greying out the conditions leaves their check marks in
    // place for a return to the other button.
    connect(all_, &QRadioButton::clicked, this, [this] {
        const MailFilterValues values = ReadControls();
        ApplyEnableRule();
        PushValues(values);
        Preview();
    });
    connect(matching_, &QRadioButton::clicked, this, [this] {
        ApplyEnableRule();
        Preview();
    });

    auto* menu = new QMenu(this);
    QAction* download = menu->addAction("Download sample message\u2026");
    download->setObjectName("downloadSample");
    // Asked once, while the dialog is being built; the menu entry does not change state
    // afterwards.
    download->setEnabled(CanDownloadSampleMessage());
    QAction* paste = menu->addAction("Paste from Clipboard");
    paste->setObjectName("pasteSample");
    auto* tools = new CPopUpMenuButton(menu, this);
    tools->setObjectName("tools");
    // DownloadSample names this id to attach its error message to the tools button.
    SetControlId(toolsId, tools);
    timer_ = new DeferredCallTimer(*deferred_, this);
    // The download opens its own window: it runs once the menu has closed.
    connect(download, &QAction::triggered, this,
            [this] { timer_->PostOnce([this] { DownloadSample(); }); });
    connect(paste, &QAction::triggered, this, [this] {
        // Without usable text on the clipboard the present sample stays.
        if (const auto text = ClipboardSampleText())
            SetSampleText(*text);
    });
    sample_ = new CMatchPreviewCtrl(this);
    sample_->setObjectName("sample");
    sample_->SetEditable();
    // Typing, pasting, a download and SetSampleText all arrive here, so none of them has to call
    // Preview itself.
    connect(sample_, &QPlainTextEdit::textChanged, this, [this] { Preview(); });
    result_ = new QLineEdit(this);
    result_->setObjectName("matchResult");
    result_->setReadOnly(true);

    auto* sampleRow = new QHBoxLayout;
    sampleRow->addWidget(MakeBuddyLabel("Sample &message:", sample_, this));
    sampleRow->addStretch();
    sampleRow->addWidget(MakeBuddyLabel("&Import", tools, this));
    sampleRow->addWidget(tools);
    auto* resultRow = new QHBoxLayout;
    resultRow->addWidget(MakeBuddyLabel("Match &results:", result_, this));
    resultRow->addWidget(result_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("ok");
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("cancel");
    SetOkButton(ok);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(all_);
    layout->addWidget(matching_);
    layout->addWidget(conditions_);
    layout->addLayout(sampleRow);
    layout->addWidget(sample_, 1);
    layout->addLayout(resultRow);
    layout->addLayout(buttons);
}

// Collects only what the dialog's own boxes and buttons show; words, addresses and their flags are
// not part of these values.
MailFilterValues CConditionsDialog::ReadControls() const
{
    MailFilterValues values;
    values.allMessages = all_->isChecked();
    values.from = from_ && from_->isChecked();
    values.subject = subject_->isChecked();
    values.body = body_->isChecked();
    values.to = to_->isChecked();
    values.matchAll = matchAll_->isChecked();
    return values;
}

// Both buttons of a pair are set because Qt ignores unchecking the checked button of an exclusive
// group: going from all to matching messages, the first call does nothing and the second one moves
// the mark.
void CConditionsDialog::PushValues(const MailFilterValues& values)
{
    all_->setChecked(values.allMessages);
    matching_->setChecked(!values.allMessages);
    if (from_)
        from_->setChecked(values.from);
    subject_->setChecked(values.subject);
    body_->setChecked(values.body);
    to_->setChecked(values.to);
    matchAll_->setChecked(values.matchAll);
    matchAny_->setChecked(!values.matchAll);
}

void CConditionsDialog::ApplyEnableRule()
{
    conditions_->setEnabled(!all_->isChecked());
}

// Writes the check marks into the caller's rule at once. Anything about to copy or test the rule
// calls this first, or it would work with outdated conditions.
void CConditionsDialog::Apply()
{
    ApplyMailFilter(ReadControls(), withSender_, rule_);
}

void CConditionsDialog::Preview()
{
    Apply();
    // The test gets the rule itself, so it relies on the Apply just above.
    const SampleVerdict verdict =
        TestSampleAgainstRule(list_, blocked_, rule_, sample_->toPlainText().toStdString());
    // A sample that fails to match and a test that fails get the same red frame; only the result
    // text can tell them apart.
    switch (verdict.kind) {
    case SampleVerdict::noSample:
        sample_->SetFrame(0, kSampleFailsColor);
        break;
    case SampleVerdict::match:
        sample_->SetFrame(1, kSampleMatchesColor);
        break;
    case SampleVerdict::noMatch:
    case SampleVerdict::failed:
        sample_->SetFrame(1, kSampleFailsColor);
        break;
    }
    result_->setText(QString::fromStdString(verdict.text));
}

void CConditionsDialog::SetSampleText(const std::string& text)
{
    sample_->SetText(QString::fromStdString(text));
}

// Also leaves the sample as it was when the download yields no text. A CZqkException is shown at
// the tools button and goes no further; other exceptions pass through.
void CConditionsDialog::DownloadSample()
{
    try {
        if (const auto text = DownloadSampleMessage(list_.GetIncomingAccountId(), this))
            SetSampleText(*text);
    } catch (const CZqkException& error) {
        ShowValidationError(toolsId, error.GetMessage(), true);
    }
}

// Lets the user edit the subject or body words along with their flags. Everything happens on a
// copy, so cancelling drops changed flags as well as changed words.
void CConditionsDialog::EditWords(bool subject)
{
    // Brings the check marks into the rule before it is copied; otherwise assigning the copy back
    // would carry older ones.
    Apply();
    DataLayer::CRuleInMem copy = rule_;
    std::vector<std::string> words = subject ? copy.GetSubjectWords() : copy.GetBodyWords();
    // The callbacks hold references to the local copy, which therefore has to outlive the dialog;
    // it does, being declared before it.
    WordFlags flags;
    if (subject) {
        flags.getOnlyThese = [&copy] { return copy.GetSubjectWordsOnly() != 0; };
        flags.setOnlyThese = [&copy](bool on) { copy.SetSubjectWordsOnly(on); };
        flags.getAll = [&copy] { return copy.GetSubjectAllWords() != 0; };
        flags.setAll = [&copy](bool on) { copy.SetSubjectAllWords(on); };
        flags.getRegex = [&copy] { return copy.GetSubjectWordsAreRegex() != 0; };
        flags.setRegex = [&copy](bool on) { copy.SetSubjectWordsAreRegex(on); };
    } else {
        flags.getOnlyThese = [&copy] { return copy.GetBodyWordsOnly() != 0; };
        flags.setOnlyThese = [&copy](bool on) { copy.SetBodyWordsOnly(on); };
        flags.getAll = [&copy] { return copy.GetBodyAllWords() != 0; };
        flags.setAll = [&copy](bool on) { copy.SetBodyAllWords(on); };
        flags.getRegex = [&copy] { return copy.GetBodyWordsAreRegex() != 0; };
        flags.setRegex = [&copy](bool on) { copy.SetBodyWordsAreRegex(on); };
    }
    std::unique_ptr<CWordsDialog> dialog;
    if (subject)
        dialog = std::make_unique<CSubjectWordsDialog>(words, std::move(flags), this);
    else
        dialog = std::make_unique<CBodyWordsDialog>(words, std::move(flags), this);
    if (dialog->exec() != QDialog::Accepted)
        return;
    (subject ? copy.GetSubjectWords() : copy.GetBodyWords()) = words;
    // The controls know nothing of the new words, so the rule takes them first. Then the box is
    // ticked, and Preview merges the check marks into the rule and tests the sample again.
    rule_ = copy;
    MailFilterValues values = ReadControls();
    // Words just given mean the user wants the condition.
    if (!words.empty())
        (subject ? values.subject : values.body) = true;
    // The box is only ever switched on here: after the last word is removed it stays as the user
    // had it.
    PushValues(values);
    Preview();
}

// The counterpart of EditWords for the sender and To addresses, with the same working copy and the
// same order of steps.
void CConditionsDialog::EditAddresses(bool from)
{
    Apply();
    DataLayer::CRuleInMem copy = rule_;
    // Refers into the copy, so the entries written through it after OK reach the rule with the
    // assignment that follows.
    DataLayer::CAddressesInMem& addresses = from ? copy.GetFromAddresses() : copy.GetToAddresses();
    std::vector<std::string> entries = FilterAddressEntries(addresses);
    AddressFlags flags;
    if (from) {
        flags.getRegex = [&copy] { return copy.GetFromAddressesAreRegex() != 0; };
        flags.setRegex = [&copy](bool on) { copy.SetFromAddressesAreRegex(on); };
    } else {
        flags.getRegex = [&copy] { return copy.GetToAddressesAreRegex() != 0; };
        flags.setRegex = [&copy](bool on) { copy.SetToAddressesAreRegex(on); };
    }
    CAddressesDialog dialog(entries, std::move(flags), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    SetFilterAddressEntries(addresses, entries);
    rule_ = copy;
    // A rule can also name the list's active or inactive members, so an address condition may have
    // something to match with no entry at all: with no entries but active members set for the
    // sender, the sender box is still ticked.
    const bool members = from ? (copy.GetFromActiveMembers() || copy.GetFromInactiveMembers())
                              : (copy.GetToActiveMembers() || copy.GetToInactiveMembers());
    MailFilterValues values = ReadControls();
    if (!entries.empty() || members)
        (from ? values.from : values.to) = true;
    PushValues(values);
    Preview();
}

// Writes the controls once more before closing, so the rule the caller gets matches what the
// dialog shows.
void CConditionsDialog::accept()
{
    Apply();
    CDialogExt::accept();
}

// Blocks until the dialog closes. The rule may have changed even when this returns false, so a
// caller should pass a working copy and keep it only on true.
bool EditRuleConditions(DataLayer::CMailingList& list, DataLayer::CRuleInMem& rule, bool withSender,
                        QWidget* owner)
{
    CConditionsDialog dialog(list, EngineRegistry::Instance().GetBlockedAddresses(), withSender,
                             rule, owner);
    return dialog.exec() == QDialog::Accepted;
}
