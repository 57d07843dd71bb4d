/*
 * Binds the name, description and enabled controls to editor_, which holds the values. BuildPage
 * loads the editor, fills the controls and then connects them, so that each later change goes
 * straight into the editor. For validation the page hands itself to the editor, which reports a
 * bad name through NameMissing or NameNotUnique.
 */
#include "lists/CListGeneralProp.h"

#include "controls/CharacterLimit.h"
#include "controls/DialogHelp.h"
#include "controls/PlainText.h"
#include "lists/CListScheduleDialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

// The page's template id, which names its help topic.
constexpr int kListGeneralPageId = 148;

CListGeneralProp::CListGeneralProp(const DataLayer::CMailingList& list, bool isNew)
    : CListPropertyPage("General"), editor_(list, isNew)
{
    setObjectName("generalPage");
    SetDialogHelp(this, kListGeneralPageId);
}

void CListGeneralProp::BuildPage()
{
    name_ = new QLineEdit(this);
    name_->setObjectName("name");
    LimitCharacters(*name_, DataLayer::CMailingList::maxNameLength);
    description_ = new QPlainTextEdit(this);
    description_->setObjectName("description");
    // Tab moves on to the next control instead of typing a tab into the text.
    description_->setTabChangesFocus(true);
    enabled_ = new QCheckBox("&Use while processing mail", this);
    enabled_->setObjectName("enabled");
    auto* schedule = new QPushButton("Sc&hedule\u2026", this);
    schedule->setObjectName("schedule");
    schedule->setAutoDefault(false);
    SetControlId(nameId, name_);
    SetControlId(descriptionId, description_);
    SetControlId(enabledId, enabled_);
    SetControlId(scheduleId, schedule);

    LimitCharacters(*description_, DataLayer::CMailingList::maxDescriptionLength);
    editor_.Load();
    ShowStoredText(*name_, editor_.GetName());
    ShowStoredText(*description_, editor_.GetDescription());
    enabled_->setChecked(editor_.IsEnabled());

    // Connected after the controls are filled; otherwise showing the loaded values would already
    // write them back to the editor as if the user had typed them.
    connect(name_, &QLineEdit::textChanged, this, [this] { editor_.SetName(EditedText(*name_)); });
    connect(description_, &QPlainTextEdit::textChanged, this,
            [this] { editor_.SetDescription(EditedText(*description_)); });
    connect(enabled_, &QCheckBox::toggled, this, [this](bool on) { editor_.SetEnabled(on); });
    connect(schedule, &QPushButton::clicked, this, [this] { EditSchedule(); });

    auto* nameLabel = new QLabel("&Name:", this);
    nameLabel->setBuddy(name_);
    auto* descriptionLabel = new QLabel("&Description:", this);
    descriptionLabel->setBuddy(description_);
    auto* form = new QFormLayout;
    form->addRow(nameLabel, name_);
    form->addRow(descriptionLabel, description_);
    auto* row = new QHBoxLayout;
    row->addWidget(enabled_);
    row->addStretch();
    row->addWidget(schedule);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(row);
}

// The dialog works on a local copy through the pointer, so Cancel leaves the editor's schedule
// alone.
void CListGeneralProp::EditSchedule()
{
    ListScheduleValues schedule = editor_.GetSchedule();
    CListScheduleDialog dialog(&schedule, window());
    if (dialog.exec() == QDialog::Accepted)
        editor_.SetSchedule(schedule);
}

// For a missing name the editor calls NameMissing, which stores its text in refusal_ and returns
// false, and the text is then shown at the name box. refusal_ is emptied first so no earlier
// reason survives; on success id and message stay untouched.
void CListGeneralProp::Validate(int& id, std::string& message)
{
    refusal_.clear();
    if (!editor_.Validate(*this)) {
        id = nameId;
        message = refusal_;
    }
}

// Tests the name without producing a message. A page never built counts as valid, since its editor
// has not been loaded and the user cannot have changed the name there.
bool CListGeneralProp::IsValid()
{
    return !IsBuilt() || editor_.CheckName() == ListGeneralEditor::NameCheck::ok;
}

// Called back by the editor during Validate; false tells it that the name is refused.
bool CListGeneralProp::NameMissing()
{
    refusal_ = ListGeneralEditor::nameMissingText;
    return false;
}

// Works like NameMissing, for a name that is already taken.
bool CListGeneralProp::NameNotUnique()
{
    refusal_ = ListGeneralEditor::nameNotUniqueText;
    return false;
}
