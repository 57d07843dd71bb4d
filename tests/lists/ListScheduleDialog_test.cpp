// The schedule dialog: what OK gives back, and the schedule the General page stores with it.
#include "ListSheetFixture.h"
#include "lists/CListScheduleDialog.h"

#include "../controls/QtTestApplication.h"
#include "../controls/WidgetTesting.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

using namespace DataLayer;

namespace {

// `values` is a copy that the dialog fills on OK, so the caller's original stays as it was for
// comparison. The result is checked because a refused OK would also leave the values unchanged and
// look like a successful round trip.
ListScheduleValues RunDialog(ListScheduleValues values,
                             const std::function<void(CListScheduleDialog&)>& edit)
{
    CListScheduleDialog dialog(&values);
    dialog.show();
    edit(dialog);
    Child<QPushButton>(dialog, "ok")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    return values;
}

TEST(ListScheduleDialogTest, OkWithoutChangesGivesTheSameValuesBack)
{
    // Monday is the lowest bit of the days: 0x1f is Monday to Friday, 0x60 Saturday and Sunday.
    // Times come back as typed, so "8" must not turn into "08:00".
    const ListScheduleValues cases[] = {
        {},                                   // a new list
        {true, true, "09:30", "17:00", 0x1f}, // weekdays, office hours
        {true, false, "8", "24:15", 0},       // never active
        {false, true, "22:00", "6:00", 0x60}, // always, keeping the hidden window and days
    };
    for (const ListScheduleValues& values : cases) {
        SCOPED_TRACE(values.fromTime + " " + std::to_string(values.days));
        EXPECT_EQ(RunDialog(values, [](CListScheduleDialog&) {}), values);
    }
}

TEST(ListScheduleDialogTest, DisabledControlsAreStillReadAndNoDaysMeansNever)
{
    const ListScheduleValues office{true, true, "09:30", "17:00", 0x1f};
    const ListScheduleValues always = RunDialog(office, [](CListScheduleDialog& dialog) {
        Child<QRadioButton>(dialog, "always")->setChecked(true);
        EXPECT_FALSE(Child<QCheckBox>(dialog, "between")->isEnabled());
        EXPECT_FALSE(Child<QLineEdit>(dialog, "fromTime")->isEnabled());
        EXPECT_FALSE(Child<QCheckBox>(dialog, "monday")->isEnabled());
    });
    // Just the first flag changes; the window and days stay, ready for a return to certain times.
    EXPECT_EQ(always, (ListScheduleValues{false, true, "09:30", "17:00", 0x1f}));

    const ListScheduleValues never = RunDialog(office, [](CListScheduleDialog& dialog) {
        Child<QCheckBox>(dialog, "between")->setChecked(false);
        EXPECT_FALSE(Child<QLineEdit>(dialog, "toTime")->isEnabled());
        EXPECT_TRUE(Child<QCheckBox>(dialog, "friday")->isEnabled());
        // Clearing the five days of 0x1f leaves 0, while the first flag stays true: that pair
        // means never, unlike the false of "always".
        for (const char* day : {"monday", "tuesday", "wednesday", "thursday", "friday"})
            Child<QCheckBox>(dialog, day)->setChecked(false);
    });
    EXPECT_EQ(never, (ListScheduleValues{true, false, "09:30", "17:00", 0}));
}

TEST_F(ListSheetTest, TheScheduleChosenOnTheGeneralPageIsStoredWithOk)
{
    auto sheet = MakeSheet(AddList("Weekly", kindAutoresponder), false);
    // The click on "schedule" blocks in the modal dialog's own event loop, so the edits must be
    // queued before it and run inside that loop.
    QTimer::singleShot(0, [] {
        auto* dialog = static_cast<QWidget*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        Child<QRadioButton>(*dialog, "certainTimes")->setChecked(true);
        // A new list has all seven days, 0x7f; without Sunday's 0x40 it is 0x3f. The "00:00"
        // expected below is the untouched default.
        Child<QCheckBox>(*dialog, "sunday")->setChecked(false);
        Child<QCheckBox>(*dialog, "between")->setChecked(true);
        Child<QLineEdit>(*dialog, "toTime")->setText("12:00");
        Child<QPushButton>(*dialog, "ok")->click();
    });
    Child<QPushButton>(*sheet, "schedule")->click();
    Child<QPushButton>(*sheet, "ok")->click();
    ASSERT_EQ(sheet->result(), QDialog::Accepted);
    // A second store over the same file shows what reached the disk, not what the first one holds
    // in memory.
    CMailingLists reopened(file_, true, nullptr, nullptr);
    EXPECT_EQ(ReadListSchedule(reopened.GetAt(sheet->List().GetIndex())),
              (ListScheduleValues{true, true, "00:00", "12:00", 0x3f}));
}

} // namespace
