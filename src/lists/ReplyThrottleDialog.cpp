/*
 * Lets the user choose one of three reply intervals and writes the choice through the caller's
 * pointer. The constructor ticks the button that matches the current value, and OnOk, the one
 * place that writes, stores the new value before it closes the dialog.
 */
#include "lists/ReplyThrottleDialog.h"
#include "controls/DialogHelp.h"
#include "controls/OkCancelButtons.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// The dialog's template id, which names its help topic.
constexpr int kReplyThrottleDialogId = 418;

// The pointer is read here and written in OnOk, so it must not be null and must stay valid as long
// as the dialog.
CReplyThrottleDialog::CReplyThrottleDialog(std::int64_t* interval, QWidget* parent)
    : QDialog(parent), interval_(interval),
      once_(new QRadioButton("&Reply only once to a given email address", this)),
      hourly_(new QRadioButton("&Send no more than one reply per hour", this)),
      daily_(new QRadioButton("S&end no more than one reply per day", this))
{
    SetDialogHelp(this, kReplyThrottleDialogId);
    setWindowTitle("Reply Limit");
    once_->setObjectName("once");
    hourly_->setObjectName("hourly");
    daily_->setObjectName("daily");
    // An interval of 7200 matches neither constant, so "per day" is ticked and OK then stores
    // 86400.
    if (*interval_ == kReplyOnce)
        once_->setChecked(true);
    else if (*interval_ == kReplyHourly)
        hourly_->setChecked(true);
    else
        daily_->setChecked(true);

    QDialogButtonBox* buttons = MakeOkCancelButtons(this, [this] { OnOk(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        "How many replies to send if someone writes to the autoresponder more than once:", this));
    for (QRadioButton* choice : {once_, hourly_, daily_})
        layout->addWidget(choice);
    layout->addWidget(buttons);
}

void CReplyThrottleDialog::OnOk()
{
    *interval_ = once_->isChecked() ? kReplyOnce : hourly_->isChecked() ? kReplyHourly : kReplyDaily;
    accept();
}
