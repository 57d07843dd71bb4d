/*
 * Edits one ListScheduleValues struct in place. The constructor copies the struct into the
 * controls and lays them out, UpdateEnabling greys whatever the current choice makes irrelevant,
 * and OnOk copies the controls back before accepting. Cancelling therefore leaves the caller's
 * struct as it was. The pointer is dereferenced both while building and on OK, so the struct must
 * be non-null and outlive the dialog.
 */
#include "lists/CListScheduleDialog.h"

#include "controls/OkCancelButtons.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

struct DayBox {
    const char* caption;
    const char* name;
};

// The position in this table is the day's bit number in ListScheduleValues::days and its index in
// days_. Monday is bit 0 and Sunday bit 6, so Monday plus Wednesday gives 1 + 4 = 5. Reordering
// the rows would change the meaning of existing masks.
constexpr DayBox kDays[7] = {{"&Monday", "monday"},     {"&Tuesday", "tuesday"},
                             {"&Wednesday", "wednesday"}, {"T&hursday", "thursday"},
                             {"&Friday", "friday"},     {"&Saturday", "saturday"},
                             {"S&unday", "sunday"}};

} // namespace

CListScheduleDialog::CListScheduleDialog(ListScheduleValues* values, QWidget* parent)
    : QDialog(parent), values_(values), always_(new QRadioButton("Enable &always", this)),
      certainTimes_(new QRadioButton("Enable at &certain times", this)),
      between_(new QCheckBox("&Between", this)), from_(new QLineEdit(this)),
      to_(new QLineEdit(this)), and_(new QLabel("and", this)),
      daysLabel_(new QLabel(
          "Pick days of the week you want the autoresponder/mailing list to be active on", this))
{
    setWindowTitle("Schedule");
    setObjectName("scheduleDialog");
    always_->setObjectName("always");
    certainTimes_->setObjectName("certainTimes");
    between_->setObjectName("between");
    from_->setObjectName("fromTime");
    to_->setObjectName("toTime");
    for (int day = 0; day < 7; ++day) {
        days_[day] = new QCheckBox(kDays[day].caption, this);
        days_[day]->setObjectName(kDays[day].name);
        days_[day]->setChecked((values_->days & (1 << day)) != 0);
    }
    (values_->useSchedule ? certainTimes_ : always_)->setChecked(true);
    between_->setChecked(values_->useTimeWindow);
    from_->setText(QString::fromStdString(values_->fromTime));
    to_->setText(QString::fromStdString(values_->toTime));
    // Connected after the controls have their starting values, so loading triggers no updates and
    // the single call below settles the initial state. Switching between the radio buttons toggles
    // both; the repeated call is harmless because UpdateEnabling works from the current state
    // alone.
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(always_),
                                    static_cast<QAbstractButton*>(certainTimes_),
                                    static_cast<QAbstractButton*>(between_)})
        connect(button, &QAbstractButton::toggled, this, [this] { UpdateEnabling(); });
    UpdateEnabling();

    auto* window = new QHBoxLayout;
    window->addWidget(between_);
    window->addWidget(from_);
    window->addWidget(and_);
    window->addWidget(to_);
    auto* dayGrid = new QGridLayout;
    // Four boxes to a row: Thursday (3) ends row 0 and Friday (4) starts row 1 at column 0.
    for (int day = 0; day < 7; ++day)
        dayGrid->addWidget(days_[day], day / 4, day % 4);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Specify when would you like the autoresponder/mailing list to "
                                 "be active when processing mail.",
                                 this));
    layout->addWidget(always_);
    layout->addWidget(certainTimes_);
    layout->addLayout(window);
    layout->addWidget(daysLabel_);
    layout->addLayout(dayGrid);
    layout->addWidget(MakeOkCancelButtons(this, [this] { OnOk(); }));
}

void CListScheduleDialog::UpdateEnabling()
{
    const bool restricted = !always_->isChecked();
    for (QWidget* control : {static_cast<QWidget*>(between_), static_cast<QWidget*>(and_),
                             static_cast<QWidget*>(daysLabel_)})
        control->setEnabled(restricted);
    for (QCheckBox* day : days_)
        day->setEnabled(restricted);
    // The times need both conditions, so "always" greys them even while Between stays ticked.
    from_->setEnabled(restricted && between_->isChecked());
    to_->setEnabled(restricted && between_->isChecked());
}

void CListScheduleDialog::OnOk()
{
    values_->useSchedule = !always_->isChecked();
    values_->useTimeWindow = between_->isChecked();
    values_->fromTime = from_->text().toStdString();
    values_->toTime = to_->text().toStdString();
    // Starts from zero so that days unticked here lose their old bits.
    values_->days = 0;
    for (int day = 0; day < 7; ++day)
        if (days_[day]->isChecked())
            values_->days |= 1 << day;
    accept();
}
