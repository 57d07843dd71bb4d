// Steps 4 and 5 over real list tables of the test's data folder.
#include "ProgressRecorder.h"
#include "upgrade/RuleAndIntervalSteps.h"

#include "engine/EngineRegistry.h"
#include "upgrade/StepSupport.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

using namespace Upgrade;
using Strings = std::vector<std::string>;

using upgradetest::ProgressRecorder;

namespace {

// Appends records to a table array with the given texts in `column`; the last one deleted when
// asked.
template <typename Array>
void AppendRecords(Array records, int column, const Strings& texts, bool lastDeleted)
{
    for (const std::string& text : texts) {
        int index = records.Append(true);
        std::lock_guard lock(records.GetMutex());
        records.GetTable()->GoTo(index);
        records.GetTable()->SetField(column, text);
    }
    if (lastDeleted)
        records.GetAt(records.GetCount() - 1).Delete();
}

template <typename Array> Strings Column(Array records, int column)
{
    Strings texts;
    std::lock_guard lock(records.GetMutex());
    for (int i = 0; i < records.GetCount(); ++i) {
        records.GetTable()->GoTo(i);
        texts.push_back(records.GetTable()->GetField(column));
    }
    return texts;
}

// A live list and a deleted one before it, so the steps walk past a deleted record.
DataLayer::CMailingList AddLists()
{
    DataLayer::CMailingLists& lists = UpgradeLists();
    lists.GetAt(lists.Append(true)).Delete([] {});
    return lists.GetAt(lists.Append(true));
}

TEST(RuleAndIntervalStepsTest, Step4CopiesTheOldRuleSettingIntoItsNewColumn)
{
    DataLayer::CMailingList list = AddLists();
    const std::string guid = "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";
    AppendRecords(list.GetRules(), 57, {guid, "", "{DELETED}"}, true);

    ProgressRecorder progress;
    UpgradeSchemaFrom4To5(progress);

    EXPECT_EQ(Column(list.GetRules(), 71), (Strings{guid, "", ""}));
    EXPECT_EQ(progress.steps, UpgradeLists().GetCount());
    EXPECT_EQ(GetSettingInt(Settings::Schema::Version), 5);
}

TEST(RuleAndIntervalStepsTest, Step5TurnsHoursIntoMinutesAndARerunKeepsWhatWasConverted)
{
    DataLayer::CMailingList list = AddLists();
    // Hours that are no whole number of hours, or less than none, give no delay.
    AppendRecords(list.GetFollowUps(), 3, {"24", "  5x", "soon", "", "9999", "-1", "7"}, true);
    {
        // A record that an interrupted run converted already.
        DataLayer::CFollowUps followUps = list.GetFollowUps();
        std::lock_guard lock(followUps.GetMutex());
        followUps.GetTable()->GoTo(3);
        followUps.GetTable()->SetField(4, "90");
    }

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ProgressRecorder progress;
        UpgradeSchemaFrom5To6(progress);
        EXPECT_EQ(Column(list.GetFollowUps(), 4),
                  (Strings{"1440", "0", "0", "90", "599940", "0", "0"}));
        EXPECT_EQ(Column(list.GetFollowUps(), 3), (Strings{"", "", "", "", "", "", "7"}));
        EXPECT_EQ(GetSettingInt(Settings::Schema::Version), 6);
    }
}

} // namespace
