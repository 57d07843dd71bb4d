// Searching texts without regard to case, and for whole words. Positions are byte offsets into
// the UTF-8 text; -1 means not found.
#pragma once

#include <cstddef>
#include <string_view>

// The first position at or after `start` where `searchText` occurs, letters compared without
// regard to case (simple Unicode case mapping). An empty search text matches at `start` when the
// text has characters from there on. -1 when there is none or `start` lies outside the text.
std::ptrdiff_t FindNoCase(std::string_view text, std::string_view searchText,
                          std::ptrdiff_t start = 0);

// The first occurrence of `word` that stands as a whole word: not glued to a letter or digit
// before its first character or after its last one (letters of every script count; an
// underscore does not). -1 for an empty word or when there is none.
std::ptrdiff_t FindWholeWord(std::string_view text, std::string_view word, bool ignoreCase);
