/*
 * Lets the user edit one parse field and shows live what it extracts from a sample message. Edits
 * in the boxes go through PassForm to builder_, which answers through the private Show...
 * overrides; the sample reaches it by way of the preview's textChanged signal. Validate collects
 * the failure that the builder reports into failingId_ and failingMessage_, then adds checks on
 * length and target. The caller's rule is written in accept, where the builder applies the
 * expression part and the dialog itself stores target and default. The optional field manager
 * supplies the subscriber fields offered as targets and creates new ones.
 */
#include "lists/CParseFieldPropertiesDialog.h"

#include "applydaemon/ParseFieldSimpleForm.h"
#include "controls/BuddyLabel.h"
#include "controls/CharacterLimit.h"
#include "controls/DeferredCallQueue.h"
#include "controls/DeferredCallTimer.h"
#include "controls/DialogHelp.h"
#include "controls/MatchPreviewCtrl.h"
#include "controls/PlainText.h"
#include "controls/PopUpMenuButton.h"
#include "datalayer/CParseField.h"
#include "lists/CMemberCustomFieldsMgmntDialog.h"
#include "lists/SampleMessageSource.h"
#include "utility/runtime/MessageBox.h"
#include "utility/runtime/ZqkException.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"
#include "utility/text/MarkStandIns.h"
#include "utility/text/TrimText.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr int kParsingRuleDialogId = 302;

// Offered ahead of the list's own fields in ShowFields. Being entries of the box, they count as
// listed in TargetIsListed, so accept does not ask to create them.
const char* const kStandardParseTargets[] = {"Email", "Full-Name", "First-Name", "Last-Name"};

// Compares as Unicode text without regard to case, so "email" and "Email" are one target. Both the
// search for duplicates and the search in the target box rely on it.
bool ParseTargetsEqual(std::string_view left, std::string_view right)
{
    return QString::fromUtf8(left.data(), qsizetype(left.size()))
               .compare(QString::fromUtf8(right.data(), qsizetype(right.size())),
                        Qt::CaseInsensitive) == 0;
}

QComboBox* ParseFieldCombo(const char* name, QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setEditable(true);
    // Typed text stays in the edit line and does not become an entry. For the target box this
    // matters because TargetIsListed takes the entries as the fields that exist.
    combo->setInsertPolicy(QComboBox::NoInsert);
    return combo;
}

QString ParseFieldQText(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

// While initializing_ is true, PassForm does nothing, so filling the boxes one by one does not
// send half a form to the builder. It is cleared as the last step.
CParseFieldPropertiesDialog::CParseFieldPropertiesDialog(
    std::int64_t incomingAccountId, ParseFieldRule& rule, std::vector<std::string> targetNames,
    int ownIndex, MemberCustomFieldsManagementEditor* fieldManager, QWidget* parent)
    : CDialogExt(parent), rule_(rule), builder_(rule), targetNames_(std::move(targetNames)),
      ownIndex_(ownIndex), fieldManager_(fieldManager), incomingAccountId_(incomingAccountId),
      deferred_(std::make_unique<DeferredCallQueue>())
{
    setObjectName("parseFieldDialog");
    setWindowTitle("Parsing Rule");
    Build();

    builder_.SetView(this);
    ShowStoredText(*default_, rule_.defaultValue);
    // Shown before the target list is filled: ShowFields keeps the edit text while it rebuilds the
    // entries, so the stored target survives the refresh below.
    ShowStoredText(*target_->lineEdit(), rule_.targetField);
    builder_.Initialize();
    if (fieldManager_) {
        fieldManager_->AttachView(this);
        fieldManager_->Refresh();
    } else {
        // Without a manager there are no subscriber fields to manage. The target box then offers
        // just the standard names, and accept takes a typed name without asking.
        manageFields_->hide();
        ShowFields({});
    }
    SetSampleText(GetSettingString(Settings::ParseField::Sample));
    UpdateEnabling();
    initializing_ = false;
}

// The sample is stored here, so it is remembered after Cancel as well as after OK. The preview
// still exists at this point, because Qt deletes child widgets later, in the base class
// destructor.
CParseFieldPropertiesDialog::~CParseFieldPropertiesDialog()
{
    if (fieldManager_)
        fieldManager_->DetachView(this);
    SetSettingString(preview_->toPlainText().toStdString(), Settings::ParseField::Sample);
}

void CParseFieldPropertiesDialog::Build()
{
    simple_ = new QRadioButton("&Simple", this);
    simple_->setObjectName("simple");
    advanced_ = new QRadioButton("&Advanced", this);
    advanced_->setObjectName("advanced");
    lookFor_ = new QLineEdit(this);
    lookFor_->setObjectName("lookFor");
    separator_ = ParseFieldCombo("separator", this);
    end_ = ParseFieldCombo("end", this);
    // The bound measures the text together with the separator and end, so both of those boxes have
    // to exist before it is attached.
    LimitCharacters(*lookFor_, ExpressionBound());
    regex_ = new QLineEdit(this);
    regex_->setObjectName("regex");
    format_ = new QLineEdit(this);
    format_->setObjectName("format");
    default_ = new QLineEdit(this);
    default_->setObjectName("default");
    for (QLineEdit* box : {regex_, format_, default_})
        LimitCharacters(*box, DataLayer::CParseField::maxPatternLength);
    target_ = ParseFieldCombo("saveAs", this);
    LimitCharacters(*target_->lineEdit(), DataLayer::CParseField::maxTargetLength);
    preview_ = new CMatchPreviewCtrl(this);
    preview_->setObjectName("sample");
    preview_->SetEditable();
    extracted_ = new QLineEdit(this);
    extracted_->setObjectName("extracted");
    extracted_->setReadOnly(true);
    manageFields_ = new QPushButton("&Manage Subscriber Fields\u2026", this);
    manageFields_->setObjectName("manageFields");
    // Keeps the button from becoming the dialog's default button, so that Enter in a text box does
    // not open the field management.
    manageFields_->setAutoDefault(false);

    auto* menu = new QMenu(this);
    QAction* download = menu->addAction("Download sample message\u2026");
    download->setObjectName("downloadSample");
    download->setEnabled(CanDownloadSampleMessage());
    QAction* paste = menu->addAction("Paste from Clipboard");
    paste->setObjectName("pasteSample");
    auto* tools = new CPopUpMenuButton(menu, this);
    tools->setObjectName("tools");
    timer_ = new DeferredCallTimer(*deferred_, this);
    // The download is posted through the timer and does not run inside the menu action's own
    // signal.
    connect(download, &QAction::triggered, this,
            [this] { timer_->PostOnce([this] { DownloadSample(); }); });
    connect(paste, &QAction::triggered, this, [this] {
        if (const auto text = ClipboardSampleText())
            preview_->SetText(ParseFieldQText(*text));
    });

    // Validate and ShowValidationError name a control by its id, so an id they use has to be tied
    // to its widget here.
    SetControlId(lookForId, lookFor_);
    SetControlId(regexId, regex_);
    SetControlId(formatId, format_);
    SetControlId(1017, default_);
    SetControlId(targetId, target_);
    SetControlId(1008, preview_);
    SetControlId(toolsId, tools);
    SetControlId(1024, extracted_);

    // PassForm does not hand over the default. ShowNoMatch reads it straight from its box when the
    // builder reports that nothing matched.
    for (QLineEdit* edit : {lookFor_, regex_, format_, default_})
        connect(edit, &QLineEdit::textChanged, this, [this] { PassForm(); });
    for (QComboBox* combo : {separator_, end_}) {
        connect(combo, &QComboBox::editTextChanged, this, [this] { PassForm(); });
        // Passes the form explicitly, since picking the entry whose text is already in the edit
        // line changes nothing and editTextChanged stays silent.
        connect(combo, &QComboBox::activated, this, [this, combo](int index) {
            combo->setEditText(combo->itemText(index));
            PassForm();
        });
    }
    for (QRadioButton* radio : {simple_, advanced_})
        connect(radio, &QRadioButton::clicked, this, [this] {
            PassForm();
            UpdateEnabling();
        });
    connect(preview_, &QPlainTextEdit::textChanged, this, [this] {
        // sample_ is set before the builder gets the text, because ShowMatch turns the builder's
        // byte offsets into positions by reading sample_. The two must hold the same text.
        sample_ = preview_->toPlainText().toStdString();
        builder_.SetSampleText(sample_);
    });
    connect(target_, &QComboBox::activated, this, [this](int index) { OnTargetChosen(index); });
    connect(manageFields_, &QPushButton::clicked, this, [this] { AddSubscriberField(); });

    auto* how = new QGridLayout;
    how->addWidget(simple_, 0, 0);
    how->addWidget(MakeBuddyLabel("S&tarts with:", lookFor_, this), 0, 1);
    how->addWidget(lookFor_, 0, 2);
    how->addWidget(separator_, 0, 3);
    how->addWidget(MakeBuddyLabel("&Ends with:", end_, this), 1, 1);
    // Spans two columns, to be as wide as the look-for box and the separator together; the regex
    // and format boxes below do the same.
    how->addWidget(end_, 1, 2, 1, 2);
    how->addWidget(advanced_, 2, 0);
    how->addWidget(MakeBuddyLabel("&Regex:", regex_, this), 2, 1);
    how->addWidget(regex_, 2, 2, 1, 2);
    how->addWidget(MakeBuddyLabel("&Format:", format_, this), 3, 1);
    how->addWidget(format_, 3, 2, 1, 2);
    auto* what = new QFormLayout;
    what->addRow("&Default:", default_);
    auto* saveRow = new QHBoxLayout;
    saveRow->addWidget(target_, 1);
    saveRow->addWidget(manageFields_);
    what->addRow(MakeBuddyLabel("Sa&ve as:", target_, this), saveRow);
    auto* sampleRow = new QHBoxLayout;
    sampleRow->addWidget(MakeBuddyLabel("Sample &message:", preview_, this));
    sampleRow->addStretch();
    sampleRow->addWidget(MakeBuddyLabel("&Import", tools, this));
    sampleRow->addWidget(tools);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("ok");
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("cancel");
    SetOkButton(ok);
    // Cancel goes straight to reject, past Validate and accept, so the caller's rule stays as it
    // was.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(MakeHelpButton(this, kParsingRuleDialogId));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("How to extract text?", this));
    layout->addLayout(how);
    layout->addWidget(new QLabel("What to do with extracted text?", this));
    layout->addLayout(what);
    layout->addLayout(sampleRow);
    layout->addWidget(preview_, 1);
    auto* extractedRow = new QFormLayout;
    extractedRow->addRow("E&xtracted text:", extracted_);
    layout->addLayout(extractedRow);
    layout->addLayout(buttons);
}

// The look-for text goes into an expression that the rule keeps in as many characters as a
// pattern: the box stops where OK would refuse it, with the separator and end as they stand.
TextBound CParseFieldPropertiesDialog::ExpressionBound() const
{
    // Measures the whole composed expression and not the typed text. The separator and end are
    // read at each call, so one bound stays right when they change.
    const auto expressionLength = [this](const QString& lookFor) {
        const std::string expression = ComposeParseFieldRegex(
            WithoutMarkStandIns(lookFor.toStdString()), EditedText(*separator_->lineEdit()),
            EditedText(*end_->lineEdit()));
        return CharacterCount(QString::fromStdString(expression));
    };
    const auto leftOut = [](const QString& kept) {
        return QString("Here the text to look for fits in %1 characters: its expression holds at "
                       "most %2. The rest was left out.")
            .arg(CharacterCount(kept))
            .arg(DataLayer::CParseField::maxPatternLength);
    };
    // The measuring function holds a pointer to this dialog, so the bound must not be used after
    // the dialog is gone. The look-for box that keeps one is a child of the dialog.
    return TextBound{DataLayer::CParseField::maxPatternLength, expressionLength, leftOut};
}

// Setting the preview is enough: its textChanged handler updates sample_ and tells the builder,
// exactly as for typed text.
void CParseFieldPropertiesDialog::SetSampleText(const std::string& text)
{
    preview_->SetText(ParseFieldQText(text));
}

void CParseFieldPropertiesDialog::DownloadSample()
{
    try {
        // An empty result leaves the present sample in place. A CZqkException is shown at the
        // tools button, and the dialog stays usable.
        if (const auto text = DownloadSampleMessage(incomingAccountId_, this))
            SetSampleText(*text);
    } catch (const CZqkException& error) {
        ShowValidationError(toolsId, error.GetMessage(), true);
    }
}

// Hands over the checked form only; what stands in the boxes of the other form is ignored.
// Validate and accept call it again, so the builder works on what the boxes hold at that moment.
void CParseFieldPropertiesDialog::PassForm()
{
    if (initializing_)
        return;
    if (simple_->isChecked())
        builder_.SetSimpleForm(EditedText(*lookFor_), EditedText(*separator_->lineEdit()),
                               EditedText(*end_->lineEdit()));
    else
        builder_.SetRegexForm(EditedText(*regex_), EditedText(*format_));
}

// Switches the boxes to the checked form without clearing the others. It has to be called after
// each change of the radio buttons, whether by the user or by the builder.
void CParseFieldPropertiesDialog::UpdateEnabling()
{
    const bool simple = simple_->isChecked();
    lookFor_->setEnabled(simple);
    separator_->setEnabled(simple);
    end_->setEnabled(simple);
    regex_->setEnabled(!simple);
    format_->setEnabled(!simple);
}

// Checks and storage both use this trimmed text, so " City " is compared and saved as "City".
std::string CParseFieldPropertiesDialog::TargetText() const
{
    return std::string(TrimWhiteSpace(EditedText(*target_->lineEdit())));
}

bool CParseFieldPropertiesDialog::TargetIsListed(const std::string& target) const
{
    // The "Add Field..." entry is a command and not a field, so it is passed over. Case is
    // ignored: a typed "email" is found as "Email" and no new field is offered.
    for (int index = 0; index < target_->count(); ++index)
        if (target_->itemText(index) != addFieldEntry &&
            ParseTargetsEqual(target_->itemText(index).toStdString(), target))
            return true;
    return false;
}

// Without a manager the box has no "Add Field..." entry, and any choice is taken as a plain name.
// With one, that entry opens the field management instead of becoming the target.
void CParseFieldPropertiesDialog::OnTargetChosen(int index)
{
    if (fieldManager_ && target_->itemText(index) == addFieldEntry) {
        AddSubscriberField();
        // The list would otherwise keep showing "Add Field...".
        timer_->PostOnce([this] { ShowStoredText(*target_->lineEdit(), rule_.targetField); });
        return;
    }
    target_->setEditText(target_->itemText(index));
}

void CParseFieldPropertiesDialog::AddSubscriberField()
{
    if (!fieldManager_)
        return;
    CMemberCustomFieldsMgmntDialog dialog(*fieldManager_, this);
    dialog.exec();
    // The refresh follows however the dialog was closed, because its changes do not wait for an
    // OK. It brings the target list up to date.
    fieldManager_->Refresh();
}

// Reports the first failure and leaves id and message untouched if there is none. The order is the
// form itself, then the length of the expression, then the target.
void CParseFieldPropertiesDialog::Validate(int& id, std::string& message)
{
    // Cleared first because the builder's Show... calls fill both during Validate; a failure from
    // an earlier try must not be reported again.
    failingId_ = 0;
    failingMessage_.clear();
    PassForm();
    if (!builder_.Validate()) {
        id = failingId_;
        message = failingMessage_;
        return;
    }
    // The simple form's text becomes an expression, which the rule keeps in as many characters.
    constexpr int longest = DataLayer::CParseField::maxPatternLength;
    // Needed in spite of the limit on the look-for box: that limit counted the separator and end
    // as they stood while typing, and a later change there can lengthen the expression. Exactly
    // the maximum still passes.
    if (CharacterCount(QString::fromStdString(builder_.GetWorkingCopy().regex)) > longest) {
        id = simple_->isChecked() ? lookForId : regexId;
        message = "The text to look for is too long: its expression would take more than " +
                  std::to_string(longest) + " characters. Please shorten it";
        // In the simple form the user does not see the expression, so the message says how many
        // characters of the present text would fit with the present separator and end.
        if (simple_->isChecked())
            message += " to " +
                       std::to_string(CharacterCount(
                           FittingStart(ExpressionBound(), 0, {}, lookFor_->text(), {}))) +
                       " characters";
        message += ".";
        return;
    }
    const std::string target = TargetText();
    if (target.empty()) {
        id = targetId;
        message = "Select or type the name of a data field to save to.";
        return;
    }
    // Counts characters of the trimmed name, not its UTF-8 bytes. A name of exactly the maximum
    // length passes.
    if (CharacterCount(QString::fromStdString(target)) > DataLayer::CParseField::maxTargetLength) {
        id = targetId;
        message = "A parsing rule saves to data fields of at most " +
                  std::to_string(DataLayer::CParseField::maxTargetLength) +
                  " characters. Select a field with a shorter name.";
        return;
    }
    // Two rules may not save to one field. With targets "Email" and "City" and ownIndex_ 1, "city"
    // passes because its own entry is skipped, while "email" fails at index 0. A new rule has
    // ownIndex_ -1, so every entry is compared.
    for (std::size_t index = 0; index < targetNames_.size(); ++index)
        if (int(index) != ownIndex_ && ParseTargetsEqual(targetNames_[index], target)) {
            id = targetId;
            message = "Another parsing rule is set up to save to this data field. Select a "
                      "different subscriber field.";
            return;
        }
}

// A return before the end keeps the dialog open and the rule's target and default unchanged. The
// missing field is created first, so that the rule is not pointed at a field the user declined or
// that could not be added.
void CParseFieldPropertiesDialog::accept()
{
    const std::string target = TargetText();
    if (fieldManager_ && !TargetIsListed(target)) {
        if (ShowMessageWithContent(this, "Create new field?",
                                   "There is no such subscriber field. Add it?",
                                   MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
            return;
        if (!fieldManager_->AddField(target, this))
            return;
        fieldManager_->Refresh();
    }
    // Brings the builder up to date with the boxes before it applies its working copy.
    PassForm();
    if (!builder_.Apply())
        return;
    // Target and default are unknown to PassForm, so the dialog writes them itself, and only once
    // the builder has applied its part. The name is stored as typed, even where a listed one
    // differs in case.
    rule_.targetField = target;
    rule_.defaultValue = EditedText(*default_);
    CDialogExt::accept();
}

void CParseFieldPropertiesDialog::SetChoiceLists(const std::vector<std::string>& separators,
                                                 const std::vector<std::string>& ends)
{
    // Clearing an editable combo box empties its edit line, and the first entry added then becomes
    // its text. Both texts are therefore kept and put back after the lists are filled.
    const QString separator = separator_->currentText();
    const QString end = end_->currentText();
    separator_->clear();
    for (const std::string& text : separators)
        separator_->addItem(ParseFieldQText(text));
    end_->clear();
    for (const std::string& text : ends)
        end_->addItem(ParseFieldQText(text));
    separator_->setEditText(separator);
    end_->setEditText(end);
}

// Called by the builder to show a rule in the regex form. setChecked does not emit clicked, so the
// enabling has to be updated here.
void CParseFieldPropertiesDialog::ShowRegexForm(const std::string& regex, const std::string& format)
{
    advanced_->setChecked(true);
    ShowStoredText(*regex_, regex);
    ShowStoredText(*format_, format);
    UpdateEnabling();
}

void CParseFieldPropertiesDialog::ShowSimpleForm(const std::string& lookFor,
                                                 const std::string& separator,
                                                 const std::string& end)
{
    simple_->setChecked(true);
    ShowStoredText(*lookFor_, lookFor);
    ShowStoredText(*separator_->lineEdit(), separator);
    ShowStoredText(*end_->lineEdit(), end);
    UpdateEnabling();
}

// This and the next three only note the control and the message. Validate calls the builder, finds
// them filled in and returns them to its caller.
void CParseFieldPropertiesDialog::ShowLookForTextRequired()
{
    failingId_ = lookForId;
    failingMessage_ = "Enter text to look for.";
}

void CParseFieldPropertiesDialog::ShowInvalidRegexSyntax()
{
    failingId_ = regexId;
    failingMessage_ = "Invalid regex syntax.";
}

void CParseFieldPropertiesDialog::ShowRegexRequired()
{
    failingId_ = regexId;
    failingMessage_ = "Please enter a regex.";
}

void CParseFieldPropertiesDialog::ShowFormatRequired()
{
    failingId_ = formatId;
    failingMessage_ = "Please enter a format.";
}

// Shows what would be saved in place of a match: a default of "none" appears as "none (default)".
// An empty default gets a text of its own, so the box is not left blank.
void CParseFieldPropertiesDialog::ShowNoMatch()
{
    preview_->ClearMatch();
    const QString fallback = QString::fromStdString(EditedText(*default_));
    extracted_->setText(fallback.isEmpty() ? "(No match and no default.)"
                                           : fallback + " (default)");
}

void CParseFieldPropertiesDialog::ShowMatch(std::ptrdiff_t start, std::ptrdiff_t length,
                                            const std::string& value)
{
    // The builder counts bytes of the UTF-8 sample; the control counts characters.
    const auto characters = [this](std::ptrdiff_t bytes) {
        // Offsets below zero or past the end are brought into the sample first. In "Café: Zoë" the
        // name starts at byte 7 and takes 4 bytes; the prefixes of 7 and 11 bytes have 6 and 9
        // characters, so the mark starts at 6 and is 3 long.
        const std::size_t clamped =
            std::min(std::size_t(std::max<std::ptrdiff_t>(bytes, 0)), sample_.size());
        return int(QString::fromUtf8(sample_.data(), qsizetype(clamped)).size());
    };
    const int first = characters(start);
    preview_->ShowMatch(first, characters(start + length) - first);
    // Trimmed for display only; the mark in the sample still covers the whole match.
    extracted_->setText(ParseFieldQText(value).trimmed());
}

// Rebuilds the target list: standard names, subscriber fields, then "Add Field..." if there is a
// manager. The edit text is saved and restored around it, so a refresh does not lose a name being
// typed.
void CParseFieldPropertiesDialog::ShowFields(const std::vector<std::string>& names)
{
    const QString current = target_->currentText();
    target_->clear();
    for (const char* name : kStandardParseTargets)
        target_->addItem(name);
    for (const std::string& name : names)
        target_->addItem(ParseFieldQText(name));
    if (fieldManager_)
        target_->addItem(addFieldEntry);
    target_->setEditText(current);
}

// Errors from the field manager are shown at the target box, the control that its fields belong
// to.
void CParseFieldPropertiesDialog::ShowError(const std::string& message)
{
    ShowValidationError(targetId, message, true);
}
