/*
 * Edits the name, waiting time and message of one follow-up. The widgets and a private copy of the
 * message hold the changes until accept writes them into the caller's object, which must outlive
 * the dialog. Validate passes the input to CheckFollowUp and turns a refusal into a control id and
 * a text. TypedInterval is shared by Validate and accept, so both agree on whether the waiting
 * time was changed at all.
 */
#include "lists/CFollowUpOptionsDialog.h"

#include "controls/BuddyLabel.h"
#include "controls/CharacterLimit.h"
#include "controls/DialogHelp.h"
#include "controls/PlainText.h"
#include "datalayer/CFollowUp.h"
#include "editors/FollowUpsEditor.h"
#include "engine/DataFieldEnumerators.h"
#include "lists/ListPageServices.h"
#include "utility/text/TrimText.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The dialog's template id, which names its help topic.
constexpr int kFollowUpOptionsDialogId = 283;

namespace {


} // namespace

// The message is copied into message_, and EditMessage changes that copy alone, so Cancel also
// drops edits made in the message editor.
CFollowUpOptionsDialog::CFollowUpOptionsDialog(std::vector<std::string> customFieldNames,
                                               std::vector<std::string> otherNames, int ownIndex,
                                               DataLayer::CFollowUpInMem& followUp, QWidget* parent)
    : CDialogExt(parent), customFieldNames_(std::move(customFieldNames)),
      otherNames_(std::move(otherNames)), ownIndex_(ownIndex), followUp_(followUp),
      message_(followUp.message)
{
    setObjectName("followUpDialog");
    SetDialogHelp(this, kFollowUpOptionsDialogId);
    setWindowTitle("Follow-Up Message");
    name_ = new QLineEdit(this);
    name_->setObjectName("name");
    LimitCharacters(*name_, DataLayer::CFollowUp::maxNameLength);
    ShowStoredText(*name_, followUp.name);
    // Kept as shown, because TypedInterval later compares the widgets with it to tell a changed
    // interval from an untouched one.
    shownInterval_ = SplitFollowUpDelay(followUp.delay);
    const FollowUpInterval interval = shownInterval_;
    interval_ = new QLineEdit(QString::number(interval.count), this);
    interval_->setObjectName("interval");
    unit_ = new QComboBox(this);
    unit_->setObjectName("unit");
    // The box's index is used as the unit number by FollowUpIntervalRange and FollowUpUnitMinutes,
    // so the items must stay in the order of kFollowUpUnits.
    for (const char* unit : kFollowUpUnits)
        unit_->addItem(unit);
    unit_->setCurrentIndex(interval.unit);
    auto* message = new QPushButton("&Message\u2026", this);
    message->setObjectName("message");
    // Buttons in a QDialog are auto-default, so without this Enter could open the message editor
    // instead of confirming the dialog.
    message->setAutoDefault(false);
    connect(message, &QPushButton::clicked, this, [this] { EditMessage(); });
    SetControlId(nameId, name_);
    SetControlId(intervalId, interval_);
    SetControlId(unitId, unit_);
    SetControlId(messageId, message);

    auto* form = new QFormLayout;
    form->addRow("Follow-up &name: ", name_);
    auto* intervalRow = new QHBoxLayout;
    intervalRow->addWidget(interval_);
    intervalRow->addWidget(unit_);
    form->addRow(MakeBuddyLabel("Time &interval:", interval_, this), intervalRow);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    auto* hint = new QLabel("Enter the time to wait since the previous follow-up message.\nNote: "
                            "if it's the first follow-up message, this is time since the "
                            "subscriber was added to the mailing list.",
                            this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(message);
    buttons->addStretch();
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("ok");
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("cancel");
    SetOkButton(ok);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

void CFollowUpOptionsDialog::EditMessage()
{
    const ListPageServices& services = GetListPageServices();
    if (!services.editMessage)
        return;
    // The editor works on a second copy, which replaces message_ only when the service returns
    // true; an abandoned edit leaves the earlier message in place.
    DataLayer::CMessageInMem copy = message_;
    if (services.editMessage(copy, MakeFollowUpDataFields(customFieldNames_), this))
        message_ = copy;
}

std::optional<std::string> CFollowUpOptionsDialog::TypedInterval() const
{
    const std::string text = interval_->text().toStdString();
    // The comparison is by text. If 3 is shown, "3" with the same unit counts as unchanged, while
    // "03" or another unit counts as typed and is checked and read.
    if (text == std::to_string(shownInterval_.count) && unit_->currentIndex() == shownInterval_.unit)
        return std::nullopt;
    return text;
}

void CFollowUpOptionsDialog::Validate(int& id, std::string& message)
{
    const std::string edited = EditedText(*name_);
    const std::string name(TrimWhiteSpace(edited));
    // The trimmed name is put back into the field. accept reads the field again without trimming,
    // so it depends on this step having run first.
    if (name != edited)
        ShowStoredText(*name_, name);
    switch (CheckFollowUp(name, otherNames_, ownIndex_, TypedInterval(), unit_->currentIndex(),
                          message_.GetMessage())) {
    case FollowUpRefusal::none:
        return;
    case FollowUpRefusal::nameMissing:
        id = nameId;
        message = "Please enter a name for this follow-up.";
        return;
    case FollowUpRefusal::nameNotUnique:
        id = nameId;
        message = "There's already a follow-up with this name. Please enter a different name.";
        return;
    case FollowUpRefusal::intervalWrong:
        id = intervalId;
        // The permitted range depends on the chosen unit, so the text is built from the unit that
        // is selected now.
        message = FollowUpIntervalRange(unit_->currentIndex())
                      .Refusal("The interval in " + unit_->currentText().toStdString());
        return;
    case FollowUpRefusal::messageNotEdited:
        id = messageId;
        message = "Please edit the follow-up message.";
        return;
    }
}

void CFollowUpOptionsDialog::accept()
{
    followUp_.name = EditedText(*name_);
    const int unit = unit_->currentIndex();
    // The stored delay is replaced only if the interval was changed, the text reads as a count in
    // range and a unit is selected. The count is multiplied by the unit's length: 2 with a unit of
    // 60 gives 120.
    if (const auto typed = TypedInterval())
        if (const auto count = FollowUpIntervalRange(unit).Read(*typed); count && unit >= 0)
            followUp_.delay = *count * FollowUpUnitMinutes(unit);
    followUp_.message = message_;
    CDialogExt::accept();
}
