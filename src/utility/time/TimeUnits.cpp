/*
 * Translates between minute counts and unit names through one small table, which is built anew for
 * each call.
 */
#include "utility/time/TimeUnits.h"

#include <locale>

std::map<int, std::string> GetTimeUnits()
{
    return {{1, "minute"},   {60, "hour"},     {1440, "day"},
            {10080, "week"}, {43200, "month"}, {525600, "year"}};
}

std::string TimeUnitToString(int minutes)
{
    std::map<int, std::string> units = GetTimeUnits();
    // Only an exact entry counts: 60 gives "hour", while 120 throws.
    auto unit = units.find(minutes);
    if (unit == units.end())
        throw TimeFormattingError("Unsupported time unit");
    return unit->second;
}

int TimeUnitFromString(const std::string& name)
{
    // A copy of the global C++ locale, whose rules lower the name; "Week" becomes "week" and gives
    // 10080.
    std::locale locale;
    std::string lowered;
    lowered.reserve(name.size());
    for (char character : name)
        lowered += std::tolower(character, locale);
    for (const auto& [minutes, unitName] : GetTimeUnits()) {
        if (unitName == lowered)
            return minutes;
    }
    throw TimeFormattingError("Unsupported time unit string");
}
