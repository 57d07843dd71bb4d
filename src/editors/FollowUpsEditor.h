// The state behind a list's Follow-ups page and its follow-up dialog: the sequence of
// follow-ups in sending order, edited in memory and written back as a whole, and the rules of
// the dialog (interval units, name and message checks).
#pragma once

#include "datalayer/CFollowUp.h"
#include "datalayer/CMailingList.h"
#include "utility/text/NumberRange.h"

#include <optional>
#include <string>
#include <vector>

class FollowUpsEditor {
public:
    explicit FollowUpsEditor(DataLayer::CMailingList list);

    // The live follow-ups in stored order; the page starts unmodified.
    void Load();

    const DataLayer::CMailingList& List() const { return list_; }
    std::vector<DataLayer::CFollowUpInMem>& FollowUps() { return followUps_; }
    std::vector<std::string> Names() const;

    // Each of these marks the sequence modified.
    void Append(DataLayer::CFollowUpInMem followUp);
    void Replace(int row, DataLayer::CFollowUpInMem followUp);
    void Remove(std::vector<int> rows);
    // Moves every selected follow-up one place up (step -1) or down (+1), the others closing up
    // around them; answers the rows where they are now. Nothing moves when a selected row is at
    // the edge it would move past.
    std::vector<int> Move(std::vector<int> rows, int step);

    bool IsModified() const { return modified_; }
    // Writes the whole sequence under the list's lock (removed follow-ups and their message
    // files go); safe on a worker thread.
    void Commit();

private:
    DataLayer::CMailingList list_;
    std::vector<DataLayer::CFollowUpInMem> followUps_;
    bool modified_ = false;
};

// Which commands of the page the selection allows.
struct FollowUpCommands {
    bool edit = false;
    bool remove = false;
    bool moveUp = false;
    bool moveDown = false;
    bool preview = false;

    bool operator==(const FollowUpCommands&) const = default;
};
FollowUpCommands FollowUpCommandsFor(const std::vector<int>& selectedRows, int rowCount);

// The dialog's interval: a count of minutes, hours, days or weeks (unit 0 to 3).
struct FollowUpInterval {
    int count = 0;
    int unit = 0;
};
inline constexpr const char* kFollowUpUnits[] = {"minutes", "hours", "days", "weeks"};
// The largest whole unit: weeks, days, minutes when not whole hours, else hours; 0 is minutes.
FollowUpInterval SplitFollowUpDelay(int minutes);
int FollowUpUnitMinutes(int unit);
// The counts of a unit the interval may take: from none to the most minutes a delay holds.
NumberRange FollowUpIntervalRange(int unit);

enum class FollowUpRefusal { none, nameMissing, nameNotUnique, intervalWrong, messageNotEdited };
// The first reason to refuse the dialog's values; `name` is taken trimmed. The interval is checked
// only as typed: nothing stands for the stored one left alone, kept whatever it is.
FollowUpRefusal CheckFollowUp(const std::string& name, const std::vector<std::string>& otherNames,
                              int ownIndex, const std::optional<std::string>& typedInterval,
                              int unit, const CMessage& message);
