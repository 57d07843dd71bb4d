/*
 * Picks first, middle and last name out of a word list by position, and goes the other way by
 * trimming three parts and joining them with blanks.
 */
#include "utility/address/NameParts.h"

StringList SplitNameWords(std::string_view displayName)
{
    return StringList(displayName, " \t\n", true);
}

std::string FirstNamePart(const StringList& words)
{
    return words.First();
}

std::string MiddleNamePart(const StringList& words)
{
    return words.Count() >= 3 ? words.Get(1) : std::string();
}

std::string LastNamePart(const StringList& words)
{
    // "Ann Mary van Dam" starts at index 2 and gives "van Dam"; "Ann Dam" starts at 1 and gives
    // "Dam".
    std::size_t first = words.Count() >= 3 ? 2 : 1;
    std::string last;
    for (std::size_t index = first; index < words.Count(); ++index) {
        if (!last.empty())
            last += ' ';
        last += words.Items()[index];
    }
    return last;
}

StringList MakeNameParts(std::string_view first, std::string_view middle, std::string_view last)
{
    StringList parts;
    parts.Add(first, true);
    parts.Add(middle, true);
    parts.Add(last, true);
    return parts;
}

std::string JoinNameParts(const StringList& parts)
{
    return parts.Join(" ", "%1%");
}
