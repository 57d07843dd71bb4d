// Named intervals: a throttle period or a follow-up delay is a count of minutes, shown and typed
// with one of a fixed set of unit names. A unit is a fixed length (a month is 30 days, a year 365).
#pragma once

#include <map>
#include <stdexcept>
#include <string>

// The failure of a unit conversion.
class TimeFormattingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Minutes to unit name, ascending: the order in which the user interface lists the units.
std::map<int, std::string> GetTimeUnits();
// The name of a unit; "Unsupported time unit" for any other number of minutes.
std::string TimeUnitToString(int minutes);
// The minutes of a unit name, matched without regard to case (no trimming); "Unsupported time
// unit string" for any other text.
int TimeUnitFromString(const std::string& name);
