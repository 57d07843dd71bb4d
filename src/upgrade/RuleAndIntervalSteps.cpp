/*
 * Converts table columns in place, record by record, for the rules and the follow-ups of the
 * lists. Both steps pass a small conversion to ForEachLiveRecord and store the new schema number
 * after the last list.
 */
#include "upgrade/RuleAndIntervalSteps.h"

#include "upgrade/StepSupport.h"
#include "utility/settings/UnreadNumber.h"

#include <limits>
#include <mutex>
#include <string>

namespace Upgrade {

namespace {

constexpr int oldRuleColumn = 57;
constexpr int newRuleColumn = 71;
constexpr int delayHoursColumn = 3;
constexpr int delayMinutesColumn = 4;
// The hours whose minutes a delay holds.
constexpr NumberRange kDelayHours{0, std::numeric_limits<int>::max() / 60};

// Calls `convert` on the table made current at every live record.
void ForEachLiveRecord(const DataLayer::CSSArrayBase& records,
                       const std::function<void(DataLayer::CSTable&)>& convert)
{
    // Held through the whole walk, because `convert` works on the table's current record; it must
    // not move the table to another one.
    std::lock_guard lock(records.GetMutex());
    DataLayer::CSTable& table = *records.GetTable();
    for (int j = 0; j < table.GetRecordCount(); ++j) {
        table.GoTo(j);
        if (!table.IsDeleted())
            convert(table);
    }
}

} // namespace

void UpgradeSchemaFrom4To5(ProgressHandler& progress)
{
    ForEachList(progress, [](DataLayer::CMailingList& list) {
        ForEachLiveRecord(list.GetRules(), [](DataLayer::CSTable& rules) {
            // Column 57 keeps its value, so a repeated run copies the same setting again.
            rules.SetField(newRuleColumn, rules.GetField(oldRuleColumn));
        });
    });
    StoreSchema(5);
}

void UpgradeSchemaFrom5To6(ProgressHandler& progress)
{
    ForEachList(progress, [](DataLayer::CMailingList& list) {
        const std::string where = "The delay in hours of a follow-up of the list \"" +
                                  list.GetName() + "\"";
        ForEachLiveRecord(list.GetFollowUps(), [&where](DataLayer::CSTable& followUps) {
            std::string hours = followUps.GetField(delayHoursColumn);
            // Leaves this record only; the walk goes on with the next.
            if (hours.empty())
                return;
            // "36" gives 2160 minutes. The largest accepted value, 35791394, gives 2147483640,
            // which still fits an int. Text that cannot be read is logged and counts as 0.
            const auto delay = kDelayHours.Read(hours);
            if (!delay)
                LogUnreadNumber(where, hours, kDelayHours, 0);
            // Minutes are written before the hours are cleared: a run stopped in between finds the
            // hours again and repeats the conversion, while the other order would lose the delay.
            followUps.SetField(delayMinutesColumn, std::to_string(delay.value_or(0) * 60));
            followUps.SetField(delayHoursColumn, {});
        });
    });
    StoreSchema(6);
}

} // namespace Upgrade
