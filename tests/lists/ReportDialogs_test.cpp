// The subscriber report's order dialog: each choice's sort key, the choice remembered in the
// settings for the next opening, and Cancel changing nothing.
#include "lists/MemberReportDialog.h"

#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include "../controls/QtTestApplication.h"
#include "../controls/WidgetTesting.h"

#include <QPushButton>
#include <QRadioButton>

TEST(MemberReportDialog, EachChoiceGivesItsSortKeyAndIsPreselectedNextTime)
{
    const std::pair<const char*, unsigned> choices[] = {{"byNextFollowUp", 4},
                                                        {"byLastFollowUp", 3},
                                                        {"byEmail", 1},
                                                        {"byName", 2},
                                                        {"noSorting", 0}};
    for (const auto& [name, key] : choices) {
        SCOPED_TRACE(name);
        unsigned sortKey = 99;
        CMemberReportDialog dialog(sortKey);
        Child<QRadioButton>(dialog, name)->setChecked(true);
        Child<QPushButton>(dialog, "ok")->click();
        EXPECT_EQ(sortKey, key);

        unsigned unchanged = 99;
        CMemberReportDialog again(unchanged);
        EXPECT_TRUE(Child<QRadioButton>(again, name)->isChecked());
        Child<QPushButton>(again, "cancel")->click();
        EXPECT_EQ(unchanged, 99u);
    }
    // A stored choice outside the table preselects nothing and leaves the key alone.
    SetSettingInt(7, Settings::MemberStats::SortOrder);
    unsigned sortKey = 5;
    CMemberReportDialog dialog(sortKey);
    Child<QPushButton>(dialog, "ok")->click();
    EXPECT_EQ(sortKey, 5u);
    EXPECT_EQ(GetSettingInt(Settings::MemberStats::SortOrder), 7);
}
