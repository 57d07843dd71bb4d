/*
 * Builds the list of filter comparisons and finds entries in it by name. GetAll is the one source:
 * the default constructor, FromName and FromStored all return entries of it. FromStored uses the
 * stored template as a check and hands back the current one.
 */
#include "memberdaemon/ComparisonOperator.h"

#include "utility/runtime/LastError.h"
#include "utility/runtime/ZqkException.h"

#include <algorithm>

namespace MemberDaemon {

namespace {

// "year/month/day equal to" compare the part of the date named by the format letter. Older
// archives carry the same template with ">" between the two sides; both read as equality.
std::string DatePartTemplate(char letter, const char* comparison)
{
    // In Boost.Format "%%" is a literal percent sign. For 'Y' the part begins STRFTIME('%Y', once
    // the quotes are filled in, and the whole compares the column's year with the value's.
    std::string part = "STRFTIME(%3%%%";
    part += letter;
    part += "%3%, ";
    return part + "%1%) " + comparison + " " + part + "%3%%2%%3%)";
}

struct DatePartOperator {
    const char* displayName;
    char letter;
};
constexpr DatePartOperator kDatePartOperators[] = {
    {"year equal to", 'Y'}, {"month equal to", 'm'}, {"day equal to", 'd'}};

// Name and letter must belong together: "year equal to" with the month's template is not accepted.
bool IsOlderDatePartTemplate(const std::string& displayName, const std::string& sqlTemplate)
{
    return std::ranges::any_of(kDatePartOperators, [&](const DatePartOperator& datePart) {
        return displayName == datePart.displayName &&
               sqlTemplate == DatePartTemplate(datePart.letter, ">");
    });
}

} // namespace

// Depends on "equal to" staying first in GetAll.
ComparisonOperator::ComparisonOperator() : ComparisonOperator(GetAll().front()) {}

ComparisonOperator::ComparisonOperator(std::string displayName, std::string sqlTemplate)
    : displayName_(std::move(displayName)), sqlTemplate_(std::move(sqlTemplate))
{
}

std::vector<ComparisonOperator> ComparisonOperator::GetAll()
{
    // "%%" becomes the LIKE wildcard: "contains" with abc gives LIKE '%abc%', "starts with" gives
    // 'abc%'. round() makes both sides numbers, so 10 is greater than 9, which as text it would
    // not be.
    std::vector<ComparisonOperator> operators{
        {"equal to", "%1% = %3%%2%%3%"},
        {"not equal to", "%1% != %3%%2%%3%"},
        {"greater than", "round(%1%) > round(%3%%2%%3%)"},
        {"less than", "round(%1%) < round(%3%%2%%3%)"},
        {"contains", "%1% LIKE %3%%%%2%%%%3%"},
        {"does not contain", "%1% NOT LIKE %3%%%%2%%%%3%"},
        {"starts with", "%1% LIKE %3%%2%%%%3%"},
        {"does not start with", "%1% NOT LIKE %3%%2%%%%3%"},
        {"ends with", "%1% LIKE %3%%%%2%%3%"},
        {"does not end with", "%1% NOT LIKE %3%%%%2%%3%"},
        {"date equal to", "DATE(%1%) = DATE(%3%%2%%3%)"},
        {"date before", "DATE(%1%) < DATE(%3%%2%%3%)"},
        {"date after", "DATE(%1%) > DATE(%3%%2%%3%)"},
    };
    for (const DatePartOperator& datePart : kDatePartOperators)
        operators.push_back({datePart.displayName, DatePartTemplate(datePart.letter, "=")});
    return operators;
}

ComparisonOperator ComparisonOperator::FromName(const std::string& displayName)
{
    for (ComparisonOperator& candidate : GetAll()) {
        if (candidate.displayName_ == displayName)
            return std::move(candidate);
    }
    ThrowZqkException(InvalidArgumentsText(), 0);
}

ComparisonOperator ComparisonOperator::FromStored(const std::string& displayName,
                                                  const std::string& sqlTemplate)
{
    for (ComparisonOperator& candidate : GetAll()) {
        if (candidate.displayName_ != displayName)
            continue;
        // An older date part template passes, but the returned candidate carries "=".
        if (candidate.sqlTemplate_ == sqlTemplate ||
            IsOlderDatePartTemplate(displayName, sqlTemplate))
            return std::move(candidate);
        // Display names are unique in the list, so no later entry can match.
        break;
    }
    throw MemberFilterError("The stored member filter uses an unknown comparison \"" + displayName +
                            "\" (" + sqlTemplate + ").");
}

} // namespace MemberDaemon
