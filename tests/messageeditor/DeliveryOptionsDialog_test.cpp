// "Delivery Options" over a real send daemon's accounts: the delivery time refused or taken under
// a fixed clock, the server choice validated and committed, and Cancel leaving the holder as it
// was.
#include "editors/ListOutgoingMailSettingsEditor.h"
#include "editors/MessageDeliveryOptionsEditor.h"
#include "editors/OutgoingAccountPresets.h"
#include "jobdaemon/DeliveryThrottle.h"
#include "jobdaemon/SqliteDeliveryThrottleMapper.h"
#include "messageeditor/MessageDeliveryOptionsDialog.h"
#include "senddaemon/SendDaemon.h"
#include "support/FixedClock.h"
#include "support/TestSupport.h"

#include "../controls/QtTestApplication.h"
#include "../controls/WidgetTesting.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <boost/date_time/posix_time/time_parsers.hpp>

#include <gtest/gtest.h>

namespace {

namespace pt = boost::posix_time;
using Ids = std::vector<std::string>;

// What the broadcast host keeps: the delivery time and the chosen servers.
struct Holder : MessageDeliveryOptionsEditor::Model, ListOutgoingMailSettingsEditor::CommitTarget {
    // Each setter writes only its own member, so a test can tell which of the two editors reached
    // the holder.
    void SetDeliveryTime(const pt::ptime& time) override { deliveryTime = time; }
    void Commit(const StringList& ids) override { accountIds = ids.Items(); }

    // A default-built ptime is not_a_date_time, so a run that commits no time can be told from one
    // that does.
    pt::ptime deliveryTime;
    // Stands for "nothing committed": Commit replaces the whole list, so even a commit of no ids
    // would show as a change.
    Ids accountIds{"untouched"};
};

StringList IdList(const Ids& ids)
{
    StringList list;
    for (const std::string& id : ids)
        list.Add(id);
    return list;
}

// What one run enters into the dialog. The defaults send at once through the named account, so a
// case spells out only what it is about.
struct Choice {
    bool later = false;
    QString date;
    QString time = "10:00";
    QString primary = "Main SMTP";
    QString secondary = "(none)";
};

// `later` stays false here, so the empty date cannot be refused and only the servers decide the
// outcome.
Choice Servers(const QString& primary, const QString& secondary = "(none)")
{
    Choice choice;
    choice.primary = primary;
    choice.secondary = secondary;
    return choice;
}

// The result of one run. `refusal` is empty unless the dialog stayed open after Send and showed a
// tip.
struct Outcome {
    bool accepted = false;
    QString refusal;
    Holder holder;
};

class DeliveryOptionsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(daemon_.Initialize(testsupport::MakeScratchFolder("outbox")));
        ASSERT_TRUE(daemon_.AddAccount(mainId_));
        ASSERT_TRUE(daemon_.SetAccountValue(mainId_, "DisplayName", "Main SMTP"));
        // This account gets no DisplayName on purpose, for the test that chooses it by the name
        // derived from its settings.
        ASSERT_TRUE(daemon_.AddAccount(unnamedId_));
    }
    void TearDown() override { daemon_.Uninitialize(); }

    // Must stay declared before throttle_, which is built from it: members are constructed in the
    // order of declaration.
    JobDaemon::SqliteDeliveryThrottleMapper throttleMapper_{
        testsupport::MakeScratchFolder("jobs") / "jobs.db3"};
    JobDaemon::DeliveryThrottle throttle_{throttleMapper_};

    // Fills in the dialog, presses Send and reports what happened. A refused choice is ended with
    // Cancel, so exec() returns on both paths and the holder then shows what a refusal followed by
    // Cancel leaves.
    Outcome Run(const Choice& choice)
    {
        Outcome outcome;
        // Both editors write into outcome.holder, which is declared before them and so is still
        // there when they are destroyed.
        ListOutgoingMailSettingsEditor servers(false, IdList({}), outcome.holder, daemon_, throttle_);
        CMessageDeliveryOptionsDialog dialog;
        MessageDeliveryOptionsEditor times(dialog, outcome.holder);
        dialog.SetServerEditor(&servers);
        // Queued before exec(), which blocks: the timer fires once the dialog's own event loop
        // runs. The captured locals are still alive then, because exec() has not returned.
        QTimer::singleShot(0, &dialog, [&] {
            ShowActive(dialog);
            Child<QPushButton>(dialog, "send")->setFocus();
            // The box is ticked before the fields are written, because ticking it fills in a
            // default date and time. Done last, it could replace the empty date of a case that
            // expects a refusal.
            Child<QCheckBox>(dialog, "sendLater")->setChecked(choice.later);
            Child<QLineEdit>(dialog, "date")->setText(choice.date);
            Child<QLineEdit>(dialog, "time")->setText(choice.time);
            Child<QComboBox>(dialog, "primary")->setCurrentText(choice.primary);
            Child<QComboBox>(dialog, "secondary")->setCurrentText(choice.secondary);
            Child<QPushButton>(dialog, "send")->click();
            // An accepted dialog has closed by now, so one that is still visible was refused. The
            // tip is read before Cancel closes the dialog.
            if (dialog.isVisible()) {
                if (dialog.MessageTip())
                    outcome.refusal = dialog.MessageTip()->Message();
                Child<QPushButton>(dialog, "cancel")->click();
            }
        });
        outcome.accepted = dialog.exec() == QDialog::Accepted;
        return outcome;
    }

    SendDaemon::CSendDaemon daemon_;
    std::string mainId_;
    std::string unnamedId_;
    testsupport::FixedClock clock_{pt::time_from_string("2026-12-15 09:30:00")};
};

TEST_F(DeliveryOptionsTest, TheDeliveryTimeIsNowOrALaterMinute)
{
    const char* past = "Dates in the past are not allowed.";
    const char* invalid = "Invalid date/time format.";
    // A null `time` marks a case that must be refused. The clock stands at 09:30:00, so 09:31 is
    // taken while 09:30 itself already counts as past. February 31 is well formed but no real day,
    // and gets the format message. With `later` false the blank time mask is ignored and the
    // clock's own time is committed.
    const struct {
        Choice choice;
        const char* refusal;
        const char* time;
    } cases[] = {
        {{false, "", "__:__"}, "", "2026-12-15 09:30:00"},
        {{true, "2026-12-15", "09:31"}, "", "2026-12-15 09:31:00"},
        {{true, "2026-12-15", "09:30"}, past, nullptr},
        {{true, "2026-12-14", "23:59"}, past, nullptr},
        {{true, "", "10:00"}, invalid, nullptr},
        {{true, "2027-02-31", "10:00"}, invalid, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice.date.toStdString() + " " + c.choice.time.toStdString());
        const Outcome outcome = Run(c.choice);
        EXPECT_EQ(outcome.refusal.toStdString(), c.refusal);
        EXPECT_EQ(outcome.accepted, c.time != nullptr);
        if (c.time) {
            EXPECT_EQ(outcome.holder.deliveryTime, pt::time_from_string(c.time));
        } else {
            EXPECT_TRUE(outcome.holder.deliveryTime.is_not_a_date_time()) << "Cancel after it";
        }
    }
}

TEST_F(DeliveryOptionsTest, ServersAreChosenByNameAPrimaryIsNeededAndMayRepeat)
{
    Outcome none = Run(Servers("(none)"));
    EXPECT_FALSE(none.accepted);
    EXPECT_EQ(none.refusal.toStdString(), "Select the server the program will use to send "
                                          "messages using the \"Primary server\" drop-down list.");
    // Still the marker: the refused choice and the Cancel after it committed no list at all, not
    // even an empty one.
    EXPECT_EQ(none.holder.accountIds, Ids{"untouched"});

    Outcome twice = Run(Servers("Main SMTP", "Main SMTP"));
    EXPECT_TRUE(twice.accepted);
    // The same account in both places is kept as two entries, primary first, and not folded into
    // one.
    EXPECT_EQ(twice.holder.accountIds, (Ids{mainId_, mainId_}));

    // An account whose name was never set is offered under the name its settings give it.
    const std::string shown = GetOutgoingAccountDisplayName(unnamedId_, daemon_);
    Outcome unnamed = Run(Servers(QString::fromStdString(shown)));
    EXPECT_TRUE(unnamed.accepted);
    EXPECT_EQ(unnamed.holder.accountIds, Ids{unnamedId_});
}

TEST_F(DeliveryOptionsTest, ControlsFollowSendLaterAndThePickerWritesTheDay)
{
    Holder holder;
    // One id fills the primary server only; the secondary then shows "(none)".
    ListOutgoingMailSettingsEditor servers(false, IdList({mainId_}), holder, daemon_, throttle_);
    CMessageDeliveryOptionsDialog dialog;
    dialog.SetServerEditor(&servers);
    EXPECT_EQ(Child<QComboBox>(dialog, "primary")->currentText(), "Main SMTP");
    EXPECT_EQ(Child<QComboBox>(dialog, "secondary")->currentText(), "(none)");
    EXPECT_FALSE(Child<QPushButton>(dialog, "outgoingServers")->isEnabled());
    auto* date = Child<QLineEdit>(dialog, "date");
    EXPECT_FALSE(date->isEnabled());
    Child<QCheckBox>(dialog, "sendLater")->setChecked(true);
    EXPECT_TRUE(date->isEnabled());

    // Armed before the click, since the lines after the click expect the date to be written
    // already. The picker is found among the top-level windows by its object name, and the signal
    // stands for a person clicking a day.
    QTimer::singleShot(0, &dialog, [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* picker = widget->findChild<QCalendarWidget*>("datePicker"))
                Q_EMIT picker->clicked(QDate(2027, 3, 4));
        }
    });
    Child<QPushButton>(dialog, "selectDate")->click();
    EXPECT_EQ(date->text(), "2027-03-04");
    // Ticking the box at 09:30 had set 10:00; picking a day leaves that time alone.
    EXPECT_EQ(Child<QLineEdit>(dialog, "time")->text(), "10:00");
}

TEST_F(DeliveryOptionsTest, SendLaterStartsAtTheNextWholeHourAndKeepsATypedDate)
{
    // The hour is always a later one: 10:00:00 sharp gives 11:00, not 10:00. From 23:40:10 on
    // December 31 the next hour is 00:00, which carries the date into the new year.
    const struct {
        const char* now;
        const char* date;
        const char* time;
    } cases[] = {
        {"2026-12-15 09:30:00", "2026-12-15", "10:00"},
        {"2026-12-15 10:00:00", "2026-12-15", "11:00"},
        {"2026-12-31 23:40:10", "2027-01-01", "00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.now);
        // Replaces the fixture's 09:30 for this round and has to exist before the dialog reads the
        // time.
        testsupport::FixedClock now(pt::time_from_string(c.now));
        CMessageDeliveryOptionsDialog dialog;
        Child<QCheckBox>(dialog, "sendLater")->setChecked(true);
        EXPECT_EQ(Child<QLineEdit>(dialog, "date")->text().toStdString(), c.date);
        EXPECT_EQ(Child<QLineEdit>(dialog, "time")->text().toStdString(), c.time);
    }

    // Here the fields are filled before the box is ticked, so the default must give way to what is
    // already there.
    CMessageDeliveryOptionsDialog typed;
    Child<QLineEdit>(typed, "date")->setText("2027-05-06");
    Child<QLineEdit>(typed, "time")->setText("08:15");
    Child<QCheckBox>(typed, "sendLater")->setChecked(true);
    EXPECT_EQ(Child<QLineEdit>(typed, "date")->text(), "2027-05-06");
    EXPECT_EQ(Child<QLineEdit>(typed, "time")->text(), "08:15");
}

} // namespace
