// What the rules engine does with a ParseFieldRule, one extraction rule of a mail rule (the value
// itself is the list store's, datalayer/ParseFieldRule.h): it pulls a value out of a received
// message with a regular expression and a format, and stores it under a field name (a merge
// variable such as "Email" or a custom member field). A rule holds an ordered list of them.
//
// The regular expressions follow Boost.Regex with its default Perl options, which stored rules
// rely on: "^" and "$" also match at line breaks, "." matches a line break too, and "\z" only at
// the very end of the text.
#pragma once

#include "datalayer/ParseFieldRule.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Empty target and default, the simple form of an empty look-for text with ":" up to the end of
// the line, format "$1". Its empty look-for text makes the editor ask for one.
ParseFieldRule MakeDefaultParseFieldRule();

// Compiles as a Boost.Regex (Perl syntax) and survives one full match against the empty text.
bool IsValidRegex(const std::string& pattern);

// What a rule's pattern found in a text.
struct ParseFieldMatch {
    std::string value;       // the match rewritten with the format, made safe (CleanFieldValue)
    std::ptrdiff_t position; // of the group asked for; -1 when it took no part
    std::ptrdiff_t length;
};

// Searches the text for the rule's pattern and builds the value with its format; `group` chooses
// the part of the match whose position is given (0 the whole match). Nothing when there is no
// match. A pattern that does not compile throws CZqkException "Error in regular expression ...".
std::optional<ParseFieldMatch> MatchParseField(const ParseFieldRule& rule, std::string_view text,
                                               int group = 0);

// A value taken from a message goes into header fields and member fields: each run of CR and LF
// becomes one blank and NUL bytes are dropped, so a value can neither start a new header line nor
// cut a stored text short.
std::string CleanFieldValue(std::string_view value);
