// The General page of a list's sheet: the name, description, "use while processing mail" flag and
// activity schedule of one mailing list or autoresponder, held here until the sheet is confirmed.
// It refuses a blank name and a name that another live list already has, with case ignored in any
// alphabet; the name is stored as typed.
#pragma once

#include "datalayer/CMailingList.h"

#include <string>

// When a list takes part in mail processing (the list record's columns 25 to 29).
struct ListScheduleValues {
    bool useSchedule = false; // false: active always
    bool useTimeWindow = false;
    std::string fromTime = "00:00"; // "H:MM" as typed; the engine reads it
    std::string toTime = "00:00";
    int days = 127; // bit 0 Monday ... bit 6 Sunday

    bool operator==(const ListScheduleValues&) const = default;
};

ListScheduleValues ReadListSchedule(const DataLayer::CMailingList& list);

// What the page shows when the name is refused. Each answers whether to go on (the default).
class ListGeneralView {
public:
    virtual bool NameMissing() { return true; }
    virtual bool NameNotUnique() { return true; }

protected:
    ~ListGeneralView() = default;
};

class ListGeneralEditor {
public:
    static constexpr const char* nameMissingText = "The name cannot be empty. Please enter a name.";
    static constexpr const char* nameNotUniqueText =
        "There is already an autoresponder or a mailing list with this name. Please enter a "
        "different name.";

    enum class NameCheck { ok, missing, notUnique };

    // Reads the schedule; a new list starts modified, so that OK stores what the page shows.
    ListGeneralEditor(DataLayer::CMailingList list, bool isNew);

    // Reads name, description and the enabled flag. A list with a name counts as modified from
    // here on, so that OK writes the page again (and announces the name) even without a change.
    void Load();

    const std::string& GetName() const { return name_; }
    const std::string& GetDescription() const { return description_; }
    bool IsEnabled() const { return enabled_; }
    const ListScheduleValues& GetSchedule() const { return schedule_; }
    // Each setter marks the page modified.
    void SetName(const std::string& name);
    void SetDescription(const std::string& description);
    void SetEnabled(bool enabled);
    void SetSchedule(const ListScheduleValues& schedule);

    bool IsModified() const { return modified_; }
    // The trimmed name must not be empty and no other live list may have it, case ignored. The
    // lists are walked under the store lock.
    NameCheck CheckName() const;
    // Asks the view about the name, only while modified; true when there is nothing to refuse.
    bool Validate(ListGeneralView& view) const;
    // When modified, writes under the list's lock in this order: the name as typed (announcing
    // it), the description, the enabled flag, then the schedule; clears the modified flag.
    void Commit();

private:
    DataLayer::CMailingList list_;
    std::string name_;
    std::string description_;
    bool enabled_ = false;
    ListScheduleValues schedule_;
    bool modified_;
};
