/*
 * Edits a list's follow-ups as an in-memory sequence: Load fills it, the editing methods change it
 * and mark it modified, and Commit writes it back whole. The position in the vector is the row on
 * the page. The free functions hold the dialog's rules and keep no state.
 */
#include "editors/FollowUpsEditor.h"

#include "editors/ListRulePageEditor.h"
#include "utility/text/TrimText.h"
#include "utility/text/UnicodeCase.h"

#include <algorithm>
#include <limits>
#include <mutex>

FollowUpsEditor::FollowUpsEditor(DataLayer::CMailingList list) : list_(std::move(list)) {}

void FollowUpsEditor::Load()
{
    followUps_.clear();
    DataLayer::LoadFollowUpsInMem(followUps_, list_.GetFollowUps());
    modified_ = false;
}

std::vector<std::string> FollowUpsEditor::Names() const
{
    std::vector<std::string> names;
    for (const DataLayer::CFollowUpInMem& followUp : followUps_)
        names.push_back(followUp.name);
    return names;
}

void FollowUpsEditor::Append(DataLayer::CFollowUpInMem followUp)
{
    followUps_.push_back(std::move(followUp));
    modified_ = true;
}

void FollowUpsEditor::Replace(int row, DataLayer::CFollowUpInMem followUp)
{
    // A row outside the sequence throws std::out_of_range before anything is marked modified.
    followUps_.at(std::size_t(row)) = std::move(followUp);
    modified_ = true;
}

void FollowUpsEditor::Remove(std::vector<int> rows)
{
    // Erasing from the highest row down keeps the remaining row numbers valid; a duplicate would
    // otherwise erase a neighbour.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (const int row : rows)
        followUps_.erase(followUps_.begin() + row);
    modified_ = true;
}

// Takes the selected follow-ups out and puts them back at their shifted rows. With A B C D, rows 1
// and 2 and step 1, A D remains, then B goes in at 2 and C at 3: A D B C, answer 2 and 3.
std::vector<int> FollowUpsEditor::Move(std::vector<int> rows, int step)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    const int count = int(followUps_.size());
    // A refused move answers the sorted rows without duplicates and leaves the modified mark
    // alone.
    if (rows.empty() || rows.front() + step < 0 || rows.back() + step >= count)
        return rows;
    std::vector<DataLayer::CFollowUpInMem> moved;
    for (const int row : rows)
        moved.push_back(followUps_[std::size_t(row)]);
    for (auto row = rows.rbegin(); row != rows.rend(); ++row)
        followUps_.erase(followUps_.begin() + *row);
    std::vector<int> placed;
    // Inserted in ascending order, so each target is already its final row and never lies beyond
    // the end.
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const int target = rows[index] + step;
        followUps_.insert(followUps_.begin() + target, std::move(moved[index]));
        placed.push_back(target);
    }
    modified_ = true;
    return placed;
}

void FollowUpsEditor::Commit()
{
    {
        std::lock_guard lock(list_.GetMutex());
        DataLayer::SaveFollowUpsInMem(followUps_, list_.GetFollowUps());
    }
    // Not reached when saving throws, so the changes still count as unsaved.
    modified_ = false;
}

FollowUpCommands FollowUpCommandsFor(const std::vector<int>& selectedRows, int rowCount)
{
    FollowUpCommands commands;
    if (selectedRows.empty())
        return commands;
    // The selection may come in any order, so its lowest and highest rows are searched for.
    const auto [first, last] = std::minmax_element(selectedRows.begin(), selectedRows.end());
    commands.edit = selectedRows.size() == 1;
    commands.remove = true;
    commands.preview = true;
    commands.moveUp = *first != 0;
    commands.moveDown = *last != rowCount - 1;
    return commands;
}

FollowUpInterval SplitFollowUpDelay(int minutes)
{
    // Tested first because 0 is divisible by every unit and would come out as 0 weeks.
    if (minutes == 0)
        return {0, 0};
    // From the largest unit down: 20160 gives 2 weeks, 1440 gives 1 day, 120 gives 2 hours and 90
    // stays 90 minutes.
    if (minutes % 10080 == 0)
        return {minutes / 10080, 3};
    if (minutes % 1440 == 0)
        return {minutes / 1440, 2};
    if (minutes % 60 != 0)
        return {minutes, 0};
    return {minutes / 60, 1};
}

int FollowUpUnitMinutes(int unit)
{
    static constexpr int kMinutesPerFollowUpUnit[] = {1, 60, 1440, 10080};
    // A unit out of range is pulled to the nearest one: -1 counts as minutes, 7 as weeks.
    return kMinutesPerFollowUpUnit[std::clamp(unit, 0, 3)];
}

NumberRange FollowUpIntervalRange(int unit)
{
    // Keeps count times unit within an int: for weeks the limit is 213044, which is 2147483520
    // minutes.
    return {0, std::numeric_limits<int>::max() / FollowUpUnitMinutes(unit)};
}

FollowUpRefusal CheckFollowUp(const std::string& name, const std::vector<std::string>& otherNames,
                              int ownIndex, const std::optional<std::string>& typedInterval,
                              int unit, const CMessage& message)
{
    const std::string_view trimmed = TrimWhiteSpace(name);
    if (trimmed.empty())
        return FollowUpRefusal::nameMissing;
    // The follow-up's own entry is skipped so that it can keep its name; a negative ownIndex skips
    // none.
    for (std::size_t index = 0; index < otherNames.size(); ++index)
        if (int(index) != ownIndex && EqualsNoCase(otherNames[index], trimmed))
            return FollowUpRefusal::nameNotUnique;
    if (typedInterval && !FollowUpIntervalRange(unit).Read(*typedInterval))
        return FollowUpRefusal::intervalWrong;
    if (!ListRulePageEditor::IsMessageComplete(message))
        return FollowUpRefusal::messageNotEdited;
    return FollowUpRefusal::none;
}
