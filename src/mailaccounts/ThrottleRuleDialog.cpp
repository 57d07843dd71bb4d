/*
 * Edits one sending limit through the presenter. The editor fills the controls through SetRule; on
 * OK, accept copies them back with ReadControls and lets Apply decide whether the dialog may
 * close. CountTyped links the checks: a stored count that the user left alone is passed over by
 * Validate and answered differently in MaxDeliveryCountInvalid.
 */
#include "mailaccounts/ThrottleRuleDialog.h"

#include "controls/DialogHelp.h"
#include "controls/OkCancelButtons.h"

#include "utility/text/NumberRange.h"
#include "utility/time/TimeUnits.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

// The dialog's template id, which names its help topic.
constexpr int kThrottleRuleDialogId = 426;

// Zero is refused; the upper end is the largest 32-bit int, as the editor takes the count as an
// int.
constexpr NumberRange kMessageCounts{1, 2147483647};

COutgoingMailAccountThrottleDialog::COutgoingMailAccountThrottleDialog(ThrottleRuleEditor& editor,
                                                                       QWidget* parent, Rule rule)
    : CDialogExt(parent), editor_(editor), count_(new QLineEdit(this)),
      countNumber_(count_, kMessageCounts), unit_(new QComboBox(this)), rule_(rule)
{
    SetDialogHelp(this, kThrottleRuleDialogId);
    setWindowTitle("Sending Limit");
    count_->setObjectName("maxMessages");
    unit_->setObjectName("timeUnit");
    for (const auto& [minutes, name] : GetTimeUnits())
        unit_->addItem(QString::fromStdString(name), minutes);
    SetControlId(kCountId, count_);
    SetControlId(kUnitId, unit_);

    auto* row = new QHBoxLayout;
    auto* label = new QLabel("&Max messages:", this);
    label->setBuddy(count_);
    row->addWidget(label);
    row->addWidget(count_);
    row->addWidget(new QLabel("per", this));
    row->addWidget(unit_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(MakeOkCancelButtons(this));

    // Comes after the units are listed, since SetRule can only select a name that the box already
    // holds.
    editor_.AttachView(*this);
    editor_.UpdateViews();
}

COutgoingMailAccountThrottleDialog::~COutgoingMailAccountThrottleDialog()
{
    editor_.DetachView(*this);
}

void COutgoingMailAccountThrottleDialog::SetRule(int maxDeliveryCount, int timeUnitMinutes)
{
    countNumber_.Show(maxDeliveryCount);
    unit_->setCurrentText(QString::fromStdString(TimeUnitToString(timeUnitMinutes)));
}

bool COutgoingMailAccountThrottleDialog::MaxDeliveryCountInvalid()
{
    // Validation has shown the message already for a typed count; the rule is not stored.
    return !CountTyped();
}

// An added rule always counts as typed, even when its box was not touched. A stored count of 0
// left alone gives false, so Validate does not refuse it although the range starts at 1.
bool COutgoingMailAccountThrottleDialog::CountTyped() const
{
    return rule_ == Rule::added || countNumber_.Edited();
}

void COutgoingMailAccountThrottleDialog::ReadControls()
{
    // Without a number from the box, the editor keeps the count it has.
    if (const auto count = countNumber_.Number())
        editor_.SetMaxDeliveryCount(*count);
    // The unit travels by name in both directions, matching SetRule; the minutes kept as item data
    // are not read here.
    editor_.SetTimeUnit(TimeUnitFromString(unit_->currentText().toStdString()));
}

void COutgoingMailAccountThrottleDialog::Validate(int& id, std::string& message)
{
    // Returning here leaves id and message as they came in. A typed "0" falls outside the range
    // and goes on to the refusal.
    if (!CountTyped() || kMessageCounts.Read(count_->text().toStdString()))
        return;
    id = kCountId;
    message = kMessageCounts.Refusal("The number of messages");
}

void COutgoingMailAccountThrottleDialog::accept()
{
    ReadControls();
    // When Apply returns false the dialog stays open with the user's input.
    if (editor_.Apply())
        CDialogExt::accept();
}
