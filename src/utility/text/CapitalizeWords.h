// Capitalisation of the words of a name as users type it.
#pragma once

#include <string>
#include <string_view>

// Each word's first letter or digit upper case and the rest of the word lower case; letters of
// every script count. A word begins at the start of the text or after a blank, tab or line feed
// (not after a carriage return); any other character that is no letter or digit ends the
// capitalised word, so the letters after an apostrophe are left as typed. Bytes that are no UTF-8
// are kept as they are.
std::string CapitalizeWords(std::string_view text);
