// When a full mail cycle is due. The user chooses between checking every "Period" minutes
// ("Service" "UsePeriod" non-zero) and checking at the times of day listed in "Service"
// "Schedule" ("08:00;12:30;17:00"). Either way the day's schedule is a sorted list of distinct
// minutes after midnight, and a check is due once the latest scheduled minute that has come
// today is later than the cycle that finished last ("Service" "LastCompleted", seconds since
// 1970, compared in local time). Storing 0 there makes a check due at once.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// Reads the schedule item at `position` (up to the next ";" or the end) and moves `position`
// past it. `minutes` is hours * 60 + minutes, "24:MM" counting as "00:MM" and a missing minutes
// part as 0; -1 for an item without hours or with hours above 24 or minutes above 59. False,
// reading nothing, when `position` is at or past the end.
bool ParseNextScheduleTime(std::string_view text, std::size_t& position, int& minutes);

// 0, period, 2 * period, ... below 1440. `period` must be positive.
std::vector<int> BuildPeriodicSchedule(int period);

// The day's schedule as the settings give it now (read on every engine step: from the settings
// held in memory, so another process's change counts within a second), sorted and without duplicates. A period below
// 1, an empty schedule text, or one bad item (which invalidates the whole text) gives checks
// every 5 minutes, with a warning in the log.
std::vector<int> ReadDaySchedule();

// The decision for a schedule (not empty, sorted) at minute `nowMinute` of today, where
// `lastMinute` is the minute of today at which the last cycle finished, or -1 when none
// finished today.
bool IsCheckDueAt(const std::vector<int>& schedule, int nowMinute, int lastMinute);

// Whether a full cycle is due now (the process clock's time).
bool IsCheckDue();
