// Splitting a display name into first, middle and last name, and joining name parts again.
#pragma once

#include "utility/text/StringList.h"

#include <string>
#include <string_view>

// The words of a name, split at blank, tab and line feed; repeated words are kept.
StringList SplitNameWords(std::string_view displayName);
// The first word; "" for no words.
std::string FirstNamePart(const StringList& words);
// The second word when there are three or more words, else "".
std::string MiddleNamePart(const StringList& words);
// The words from the third on when there are three or more, else from the second on, joined by
// one blank; "" when there are none.
std::string LastNamePart(const StringList& words);
// The three parts trimmed, empty ones kept as empty items.
StringList MakeNameParts(std::string_view first, std::string_view middle, std::string_view last);
// The parts joined by one blank, blank parts left out.
std::string JoinNameParts(const StringList& parts);
