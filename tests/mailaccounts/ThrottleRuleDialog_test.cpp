/*
 * Drives the throttle rule dialog through its own widgets and checks what reaches the editor
 * behind it. Each test takes a rule from the editor with AddRule or EditRule, opens a dialog on it
 * and presses ok or cancel. The outcome is read from GetRules, so only what the dialog lets
 * through counts.
 */
#include "jobdaemon/SqliteDeliveryThrottleMapper.h"
#include "mailaccounts/ThrottleRuleDialog.h"
#include "support/TestSupport.h"

#include "../controls/QtTestApplication.h"
#include "../controls/WidgetTesting.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

class ThrottleRuleDialogTest : public testing::Test {
protected:
    JobDaemon::SqliteDeliveryThrottleMapper mapper{testsupport::MakeScratchFolder("jobs") /
                                                   "jobs.db3"};
    // Each of these members takes the one declared before it, so their order must stay.
    JobDaemon::DeliveryThrottle throttle{mapper};
    ThrottleEditor editor{"", throttle};
};

TEST_F(ThrottleRuleDialogTest, ANewRuleNeedsACountAboveZeroAndEntersOnlyThroughOk)
{
    auto rule = editor.AddRule();
    COutgoingMailAccountThrottleDialog dialog(*rule);
    // The dialog has to be shown first, because the refusals below are recognised by it still
    // being visible.
    ShowActive(dialog);
    auto* count = Child<QLineEdit>(dialog, "maxMessages");
    auto* unit = Child<QComboBox>(dialog, "timeUnit");
    EXPECT_EQ(count->text(), "0");
    EXPECT_EQ(unit->currentText(), "hour");
    QStringList units;
    for (int i = 0; i < unit->count(); ++i)
        units << unit->itemText(i);
    EXPECT_EQ(units, QStringList({"minute", "hour", "day", "week", "month", "year"}));

    // Zero, no text, a negative number and a word are refused alike: the dialog stays open,
    // explains itself and leaves the editor without a rule.
    for (const char* refused : {"0", "", "-3", "abc"}) {
        count->setText(refused);
        Child<QPushButton>(dialog, "ok")->click();
        EXPECT_TRUE(dialog.isVisible()) << refused;
        ASSERT_NE(dialog.MessageTip(), nullptr);
        EXPECT_EQ(dialog.MessageTip()->Message(),
                  "The number of messages must be a whole number from 1 to 2147483647.");
        EXPECT_TRUE(editor.GetRules().empty()) << refused;
    }

    count->setText("250");
    unit->setCurrentText("day");
    Child<QPushButton>(dialog, "ok")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(editor.GetRules().size(), 1u);
    const auto& stored = editor.GetRules().begin()->second;
    EXPECT_EQ(stored.GetMaxDeliveryCount(), 250);
    // A day is stored as 24 * 60 = 1440 minutes.
    EXPECT_EQ(stored.GetTimeUnitMinutes(), 1440);
}

TEST_F(ThrottleRuleDialogTest, CancelKeepsAnEditedRuleAndDropsAnAddedOne)
{
    editor.SetRule(7, JobDaemon::ThrottleRule(100, 60));
    {
        // The block destroys the dialog and the rule before the rules are read, so a write made on
        // destruction would show too.
        auto rule = editor.EditRule(7);
        COutgoingMailAccountThrottleDialog dialog(*rule);
        EXPECT_EQ(Child<QLineEdit>(dialog, "maxMessages")->text(), "100");
        Child<QLineEdit>(dialog, "maxMessages")->setText("5");
        Child<QComboBox>(dialog, "timeUnit")->setCurrentText("week");
        Child<QPushButton>(dialog, "cancel")->click();
    }
    {
        auto rule = editor.AddRule();
        COutgoingMailAccountThrottleDialog dialog(*rule);
        Child<QLineEdit>(dialog, "maxMessages")->setText("5");
        Child<QPushButton>(dialog, "cancel")->click();
    }
    ASSERT_EQ(editor.GetRules().size(), 1u);
    EXPECT_EQ(editor.GetRules().at(7).GetMaxDeliveryCount(), 100);
    EXPECT_EQ(editor.GetRules().at(7).GetTimeUnitMinutes(), 60);
}

} // namespace
