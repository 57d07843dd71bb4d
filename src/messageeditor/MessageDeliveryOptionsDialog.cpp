/*
 * Builds the delivery options form in code and carries values between its widgets and two
 * presenters. Attaching a server presenter makes it fill both server lists through SetServers; the
 * schedule is read back through IsSendLater and GetDeliveryTime. On Send, Validate passes the
 * chosen server names to the presenter and picks up the text that OnServerMissing left in
 * serverError_, and accept commits the choice before it calls ok(). Close ends the dialog
 * directly, past that commit. The server presenter is a borrowed pointer that must stay alive
 * while it is attached.
 */
#include "messageeditor/MessageDeliveryOptionsDialog.h"

#include "controls/DialogHelp.h"
#include "editors/MessageDeliveryOptionsEditor.h"
#include "gui/services/ApplicationServices.h"
#include "utility/time/Clock.h"
#include "utility/time/TimeFormat.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidgetAction>

// The dialog's template id, which names its help topic.
constexpr int kDeliveryOptionsDialogId = 405;

namespace {

constexpr int kScheduleCaptionId = 1413;
constexpr int kPrimaryId = 1250;
constexpr int kSecondaryId = 1251;
constexpr int kPickerMargin = 4;

QLabel* Caption(const QString& text, const char* name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

// Selects the entry equal to the chosen name, case included. A name that is not in the list falls
// back to entry 0; with an empty list Qt keeps the index at -1 and currentText() is then empty.
void FillServers(QComboBox* combo, const std::vector<std::string>& names, const std::string& chosen)
{
    combo->clear();
    for (const std::string& name : names)
        combo->addItem(QString::fromStdString(name));
    const int index = combo->findText(QString::fromStdString(chosen));
    combo->setCurrentIndex(index >= 0 ? index : 0);
}

} // namespace

CMessageDeliveryOptionsDialog::CMessageDeliveryOptionsDialog(
    QWidget* parent, std::shared_ptr<IMailAccountSheets> mailAccounts)
    : CDialogExt(parent), mailAccounts_(std::move(mailAccounts)),
      scheduleCaption_(Caption("Delivery schedule", "scheduleCaption", this)),
      sendLater_(new QCheckBox("Send &later", this)),
      dateLabel_(Caption("&Date:", "dateLabel", this)), date_(new QLineEdit(this)),
      selectDate_(new QPushButton("Select D&ate...", this)),
      timeLabel_(Caption("&Time:", "timeLabel", this)), time_(new QLineEdit(this)),
      timeFormat_(Caption("(24 hour format)", "timeFormat", this)), primary_(new QComboBox(this)),
      secondary_(new QComboBox(this)),
      outgoingServers_(new QPushButton("&Outgoing Mail Servers…", this))
{
    SetDialogHelp(this, kDeliveryOptionsDialogId);
    setWindowTitle("Delivery Options");
    setObjectName("deliveryOptionsDialog");
    sendLater_->setObjectName("sendLater");
    date_->setObjectName("date");
    // A 0 in a Qt mask permits a digit without requiring it, so the box can hold a partial date.
    // An untouched box reads as the bare separators "--", which ProposeLaterTime takes for no
    // date.
    date_->setInputMask("0000-00-00;_");
    selectDate_->setObjectName("selectDate");
    time_->setObjectName("time");
    time_->setInputMask("00:00;_");
    // A starting value; ProposeLaterTime overwrites it when it has to supply the date as well.
    time_->setText("10:00");
    primary_->setObjectName("primary");
    secondary_->setObjectName("secondary");
    outgoingServers_->setObjectName("outgoingServers");
    // The member is tested because the parameter was moved from and is null by now.
    outgoingServers_->setEnabled(mailAccounts_ != nullptr);
    dateLabel_->setBuddy(date_);
    timeLabel_->setBuddy(time_);
    // Validate reports a missing server under the primary list's id and ShowError reports a time
    // error under the caption's, so the ids are tied to their widgets here.
    SetControlId(kScheduleCaptionId, scheduleCaption_);
    SetControlId(kPrimaryId, primary_);
    SetControlId(kSecondaryId, secondary_);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* send = buttons->addButton("&Send", QDialogButtonBox::AcceptRole);
    send->setObjectName("send");
    buttons->addButton(QDialogButtonBox::Cancel)->setObjectName("cancel");
    SetOkButton(send);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The proposal comes first, so the boxes already hold a date when they become enabled.
    // Clearing the tick keeps the date and time for the next one.
    connect(sendLater_, &QCheckBox::toggled, this, [this](bool later) {
        if (later)
            ProposeLaterTime();
        UpdateScheduleControls();
    });
    connect(selectDate_, &QPushButton::clicked, this, [this] { SelectDate(); });
    connect(outgoingServers_, &QPushButton::clicked, this, [this] { EditOutgoingServers(); });

    auto* schedule = new QGridLayout;
    schedule->addWidget(sendLater_, 0, 0, 1, 4);
    schedule->addWidget(dateLabel_, 1, 0);
    schedule->addWidget(date_, 1, 1);
    schedule->addWidget(selectDate_, 1, 2);
    schedule->addWidget(timeLabel_, 2, 0);
    schedule->addWidget(time_, 2, 1);
    schedule->addWidget(timeFormat_, 2, 2);
    auto* servers = new QGridLayout;
    auto* primaryLabel = new QLabel("&Primary:", this);
    primaryLabel->setBuddy(primary_);
    auto* secondaryLabel = new QLabel("S&econdary:", this);
    secondaryLabel->setBuddy(secondary_);
    servers->addWidget(primaryLabel, 0, 0);
    servers->addWidget(primary_, 0, 1);
    servers->addWidget(secondaryLabel, 1, 0);
    servers->addWidget(secondary_, 1, 1);
    servers->addWidget(new QLabel("(optional)", this), 1, 2);
    servers->addWidget(outgoingServers_, 2, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scheduleCaption_);
    layout->addLayout(schedule);
    layout->addWidget(Caption("Outgoing mail servers", "serversCaption", this));
    layout->addLayout(servers);
    layout->addWidget(buttons);
    UpdateScheduleControls();
}

CMessageDeliveryOptionsDialog::~CMessageDeliveryOptionsDialog()
{
    // The presenter is not owned and may outlive the dialog; without this it would keep a view
    // that no longer exists.
    if (serverEditor_)
        serverEditor_->DetachView(*this);
}

// Detaching comes first, so passing the same editor again does not attach the dialog twice, and
// passing null just detaches.
void CMessageDeliveryOptionsDialog::SetServerEditor(ListOutgoingMailSettingsEditor* editor)
{
    if (serverEditor_)
        serverEditor_->DetachView(*this);
    serverEditor_ = editor;
    if (serverEditor_) {
        serverEditor_->AttachView(*this);
        serverEditor_->UpdateViews();
    }
}

// The first chosen name is the primary server and the second the secondary; a missing place
// becomes kNone. With one name, A, the primary list shows A and the secondary kNone, provided both
// are among the names.
void CMessageDeliveryOptionsDialog::SetServers(const std::vector<std::string>& names,
                                               const std::vector<std::string>& chosen)
{
    const std::string none = ListOutgoingMailSettingsEditor::kNone;
    FillServers(primary_, names, chosen.empty() ? none : chosen[0]);
    FillServers(secondary_, names, chosen.size() < 2 ? none : chosen[1]);
    UpdateScheduleControls();
}

// Leaves the text in serverError_ instead of showing it: Validate hands it out as its message once
// the presenter's check has failed.
bool CMessageDeliveryOptionsDialog::OnServerMissing()
{
    serverError_ = "Select the server the program will use to send messages using the \"Primary "
                   "server\" drop-down list.";
    return false;
}

bool CMessageDeliveryOptionsDialog::IsSendLater()
{
    return sendLater_->isChecked();
}

// The mask admits only hours and minutes: the second is always 0.
boost::posix_time::ptime CMessageDeliveryOptionsDialog::GetDeliveryTime()
{
    // A time box of 10:00 reaches the parser as 10:00:00 after the date and a blank. Partly filled
    // boxes are passed on as they read, so what they yield is up to ParseTime.
    return ParseTime((date_->text() + " " + time_->text() + ":00").toStdString());
}

void CMessageDeliveryOptionsDialog::ShowError(const std::string& text)
{
    ShowValidationError(kScheduleCaptionId, text, true);
}

// The qualified call runs Qt's accept directly, so neither the commit nor ok() is repeated. The
// flag gives the same short path to a virtual accept() that arrives while the dialog is closing.
void CMessageDeliveryOptionsDialog::Close()
{
    closing_ = true;
    QDialog::accept();
    closing_ = false;
}

// Leaves id and message untouched when the presenter finds the servers in order or none is
// attached. The old error text is cleared first, so that a message from an earlier attempt cannot
// turn up again.
void CMessageDeliveryOptionsDialog::Validate(int& id, std::string& message)
{
    if (!serverEditor_)
        return;
    serverError_.clear();
    serverEditor_->SetSelectedServers(
        {primary_->currentText().toStdString(), secondary_->currentText().toStdString()});
    if (!serverEditor_->Validate(*this)) {
        id = kPrimaryId;
        message = serverError_;
    }
}

void CMessageDeliveryOptionsDialog::accept()
{
    if (closing_) {
        QDialog::accept();
        return;
    }
    // The commit stands before ok(), so the server choice is already committed if the time is then
    // refused and the dialog stays open.
    if (serverEditor_)
        serverEditor_->Commit();
    ok();
}

void CMessageDeliveryOptionsDialog::UpdateScheduleControls()
{
    const bool later = sendLater_->isChecked();
    // The element type is spelled out because pointers to labels, line edits and a button share no
    // type that could be deduced.
    for (QWidget* control : std::initializer_list<QWidget*>{dateLabel_, date_, selectDate_,
                                                            timeLabel_, time_, timeFormat_})
        control->setEnabled(later);
}

// An empty date would only earn "Invalid date/time format." on Send: the next whole hour is a
// time that passes the check and that a person rarely needs to change by much.
void CMessageDeliveryOptionsDialog::ProposeLaterTime()
{
    // A valid date is kept together with its time, so ticking the box again does not undo the
    // person's choice.
    if (QDate::fromString(date_->text(), "yyyy-MM-dd").isValid())
        return;
    // Date and time are cut from one value, so an hour that passes midnight brings the next day
    // with it. At 14:20 the text ends in 15:00:00; characters 0 to 9 are the date and 11 to 15
    // give 15:00.
    const boost::posix_time::ptime later = NextWholeHour(Clock::Instance().Now());
    const std::string text = FormatTimeIso(later); // "yyyy-mm-dd hh:mm:ss"
    date_->setText(QString::fromStdString(text.substr(0, 10)));
    time_->setText(QString::fromStdString(text.substr(11, 5)));
}

// Shows the calendar as a menu and waits in exec until it closes. A clicked day goes into the date
// box; dismissing the menu leaves the box alone.
void CMessageDeliveryOptionsDialog::SelectDate()
{
    QMenu popup(this);
    popup.setObjectName("datePopup");
    auto* calendar = new QCalendarWidget(&popup);
    calendar->setObjectName("datePicker");
    auto* holder = new QWidgetAction(&popup);
    holder->setDefaultWidget(calendar);
    popup.addAction(holder);
    // The menu can be captured by reference because the calendar lives inside it and exec returns
    // before it goes out of scope.
    connect(calendar, &QCalendarWidget::clicked, &popup, [this, &popup](QDate day) {
        date_->setText(day.toString("yyyy-MM-dd"));
        popup.close();
    });
    const QSize size = calendar->minimumSizeHint() + QSize(kPickerMargin, kPickerMargin);
    calendar->setMinimumSize(size);
    const QPoint bottomRight =
        selectDate_->mapToGlobal(QPoint(selectDate_->width(), selectDate_->height()));
    // Lines up the right edges of menu and button: with the button's edge at x 500 and a menu 300
    // wide, the menu opens at x 200, just below the button.
    popup.exec(QPoint(bottomRight.x() - popup.sizeHint().width(), bottomRight.y()));
}

void CMessageDeliveryOptionsDialog::EditOutgoingServers()
{
    if (!mailAccounts_)
        return;
    // Servers may have been added or removed in the sheets, so the presenter refills both lists
    // afterwards.
    mailAccounts_->EditMailAccounts(true, this);
    if (serverEditor_)
        serverEditor_->UpdateViews();
}
