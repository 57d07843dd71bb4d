// Pulling a value out of a text with a regular expression (Boost.Regex, Perl syntax) and a
// format such as "$1". The parse fields of the rules engine and the messenger use it on text of
// incoming mail.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Searches the text for the leftmost match of the pattern. On a match: `result` is the match
// rewritten with the format (Boost's extended format syntax, "$1" for sub-expression 1),
// `position` and `length` those of the given sub-expression (0: the whole match; -1 and 0 when
// it took no part), and the result is true. No match: false, nothing written.
//
// A pattern that does not compile throws CZqkException "Error in regular expression "<pattern>":
// <reason>". A search that Boost gives up as too complex (a pattern from a user or a message
// meeting a long text) counts as no match. Null outputs throw the invalid-arguments error.
bool RegexFormatMatch(std::string_view text, const std::string& pattern, const std::string& format,
                      std::string* result, int subExpression, std::ptrdiff_t* position,
                      std::ptrdiff_t* length);
bool RegexFormatMatch(std::string_view text, const std::string& pattern, const std::string& format,
                      std::string* result, std::ptrdiff_t* position, std::ptrdiff_t* length);
bool RegexFormatMatch(std::string_view text, const std::string& pattern, const std::string& format,
                      std::string* result);
