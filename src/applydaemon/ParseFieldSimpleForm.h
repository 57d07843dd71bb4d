// The simple form of a parse field: the three texts in which users write most of them (the label
// to look for, the separator after it, and where the value ends) and the regular expression made
// from them. A parse field whose format is "$1" and whose pattern has that shape is shown and
// edited in this form again; any other stays a hand-written expression.
#pragma once

#include "applydaemon/ParseFieldRule.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The two ends offered by the editor's choice list; any other end text is literal text that
// follows the value.
inline constexpr std::string_view kEndOfLine = "End of line";
inline constexpr std::string_view kEndOfMessage = "End of message";

// The choice lists of the editor, in the order shown.
const std::vector<std::string>& SimpleFormSeparators(); // ":", "=", "-", ":="
const std::vector<std::string>& SimpleFormEnds();       // kEndOfLine, kEndOfMessage

struct ParseFieldSimpleForm {
    std::string lookFor;
    std::string separator;
    std::string end;

    bool operator==(const ParseFieldSimpleForm&) const = default;
};

// A backslash before each of \ . | * ? + ( ) { } [ ] ^ $, so the text matches itself.
std::string EscapeRegexText(std::string_view text);
// The escaping undone: a backslash before one of those characters goes.
std::string UnescapeRegexText(std::string_view text);

// "^" B "*" look-for B "*" separator B "*(.*?)" B "*" end, the texts escaped; B is "[[:blank:]]"
// when the end is kEndOfLine and "\s" otherwise; the end is "$" for kEndOfLine, "\z" for
// kEndOfMessage, else its escaped text.
std::string ComposeParseFieldRegex(std::string_view lookFor, std::string_view separator,
                                   std::string_view end);

// "$" as kEndOfLine, "\z" as kEndOfMessage, any other pattern text as it stands.
std::string PatternToEndText(std::string_view pattern);

// The simple form of the rule when its format is exactly "$1" and its whole pattern has the
// shape ComposeParseFieldRegex makes (each blank class may be "\s", "[[:blank:]]" or absent);
// the texts come back unescaped, ready to be composed again. Nothing otherwise.
std::optional<ParseFieldSimpleForm> GetParseFieldSimpleForm(const ParseFieldRule& rule);
