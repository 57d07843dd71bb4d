/*
 * Keeps a copy of a mailing list's name, description, enabled flag and schedule, and writes it
 * back on request. The constructor reads the schedule and Load the other values, so Load has to
 * run before Commit, or blanks would replace the stored name. Setters change only the copy and
 * raise the modified flag, without which Validate and Commit do nothing. Commit does not check the
 * name itself, so Validate belongs before it.
 */
#include "editors/ListGeneralEditor.h"

#include "utility/text/TrimText.h"
#include "utility/text/UnicodeCase.h"

#include <mutex>

using DataLayer::ListColumn::description;
using DataLayer::ListColumn::enabled;
using DataLayer::ListColumn::scheduleInUse;
using DataLayer::ListColumn::weekdays;
using DataLayer::ListColumn::windowEnd;
using DataLayer::ListColumn::windowInUse;
using DataLayer::ListColumn::windowStart;

ListScheduleValues ReadListSchedule(const DataLayer::CMailingList& list)
{
    // One lock spans the five reads, so a Commit running elsewhere cannot mix old and new columns.
    std::lock_guard lock(list.GetMutex());
    ListScheduleValues values;
    values.useSchedule = list.GetIntField(scheduleInUse) != 0;
    values.useTimeWindow = list.GetIntField(windowInUse) != 0;
    values.fromTime = list.GetField(windowStart);
    values.toTime = list.GetField(windowEnd);
    values.days = list.GetIntField(weekdays);
    return values;
}

// The schedule is read through list_ because the parameter has already been moved from; this
// relies on list_ being declared before schedule_.
ListGeneralEditor::ListGeneralEditor(DataLayer::CMailingList list, bool isNew)
    : list_(std::move(list)), schedule_(ReadListSchedule(list_)), modified_(isNew)
{
}

void ListGeneralEditor::Load()
{
    {
        std::lock_guard lock(list_.GetMutex());
        name_ = list_.GetName();
        description_ = list_.GetField(description);
        enabled_ = list_.IsEnabled();
    }
    if (!name_.empty())
        modified_ = true;
}

void ListGeneralEditor::SetName(const std::string& name)
{
    name_ = name;
    modified_ = true;
}

void ListGeneralEditor::SetDescription(const std::string& text)
{
    description_ = text;
    modified_ = true;
}

void ListGeneralEditor::SetEnabled(bool on)
{
    enabled_ = on;
    modified_ = true;
}

void ListGeneralEditor::SetSchedule(const ListScheduleValues& schedule)
{
    schedule_ = schedule;
    modified_ = true;
}

// Other names are trimmed as well: a name stored with blanks around it would otherwise let a
// second list look exactly like it.
ListGeneralEditor::NameCheck ListGeneralEditor::CheckName() const
{
    const std::string_view name = TrimWhiteSpace(name_);
    if (name.empty())
        return NameCheck::missing;
    DataLayer::CMailingLists lists = list_.GetMailingLists();
    std::lock_guard lock(lists.GetMutex());
    for (int index = 0; index < lists.GetCount(); ++index) {
        // Skipped by position, so a list keeping its stored name does not clash with itself.
        if (index == list_.GetIndex())
            continue;
        const DataLayer::CMailingList other = lists.GetAt(index);
        // A deleted list does not block its name. Typing " News " while a live list is called
        // "news" compares "News" with "news" and gives notUnique.
        if (!other.IsDeleted() && EqualsNoCase(TrimWhiteSpace(other.GetName()), name))
            return NameCheck::notUnique;
    }
    return NameCheck::ok;
}

// The view's answer decides: a view that keeps the default lets even a blank name pass.
bool ListGeneralEditor::Validate(ListGeneralView& view) const
{
    if (!modified_)
        return true;
    switch (CheckName()) {
    case NameCheck::missing:
        return view.NameMissing();
    case NameCheck::notUnique:
        return view.NameNotUnique();
    case NameCheck::ok:
        break;
    }
    return true;
}

// Each column is a write of its own to LISTS.CST: a kill part-way leaves the columns before it
// new and the rest old, every one of them a valid value.
void ListGeneralEditor::Commit()
{
    if (!modified_)
        return;
    std::lock_guard lock(list_.GetMutex());
    list_.SetName(name_);
    list_.SetField(description, description_);
    list_.SetIntField(enabled, enabled_ ? 1 : 0);
    list_.SetIntField(scheduleInUse, schedule_.useSchedule ? 1 : 0);
    list_.SetIntField(windowInUse, schedule_.useTimeWindow ? 1 : 0);
    list_.SetField(windowStart, schedule_.fromTime);
    list_.SetField(windowEnd, schedule_.toTime);
    list_.SetIntField(weekdays, schedule_.days);
    // Cleared last, so a write that throws leaves the page modified and the next Commit writes
    // every column again.
    modified_ = false;
}
