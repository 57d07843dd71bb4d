/*
 * Runs extraction rules against message text: the pattern finds a match, the format turns it into
 * a value, and the value is cleaned before it is handed out.
 */
#include "applydaemon/ParseFieldRule.h"

#include "applydaemon/ParseFieldSimpleForm.h"

#include "utility/text/RegexFormatMatch.h"

#include <boost/regex.hpp>

ParseFieldRule MakeDefaultParseFieldRule()
{
    ParseFieldRule rule;
    // Gives blank classes of "[[:blank:]]" rather than "\s", so blanks around the value cannot run
    // over into the next line.
    rule.regex = ComposeParseFieldRegex("", ":", kEndOfLine);
    rule.format = "$1";
    return rule;
}

bool IsValidRegex(const std::string& pattern)
{
    try {
        boost::regex expression(pattern, boost::regex::perl);
        boost::smatch match;
        const std::string empty;
        // The result is dropped on purpose: "a+" does not match the empty text yet is valid. Only
        // an exception refuses a pattern.
        boost::regex_match(empty, match, expression, boost::match_any);
        return true;
    } catch (const boost::regex_error&) {
        return false;
    }
}

std::optional<ParseFieldMatch> MatchParseField(const ParseFieldRule& rule, std::string_view text,
                                               int group)
{
    std::string value;
    std::ptrdiff_t position = -1;
    std::ptrdiff_t length = 0;
    if (!RegexFormatMatch(text, rule.regex, rule.format, &value, group, &position, &length))
        return std::nullopt;
    // The length is that of the matched group, not of the cleaned value: "a\r\nb" spans 4
    // characters but becomes "a b".
    return ParseFieldMatch{CleanFieldValue(value), position, length};
}

namespace {

bool IsLineBreakOrNul(char c)
{
    return c == '\r' || c == '\n' || c == '\0';
}

} // namespace

std::string CleanFieldValue(std::string_view value)
{
    std::string clean;
    clean.reserve(value.size());
    for (std::size_t index = 0; index < value.size(); ++index) {
        char c = value[index];
        if (c == '\0')
            continue;
        if (c == '\r' || c == '\n') {
            // NULs inside the run are swallowed too, so "\r\0\n" gives one blank, not two.
            while (index + 1 < value.size() && IsLineBreakOrNul(value[index + 1]))
                ++index;
            clean += ' ';
            continue;
        }
        clean += c;
    }
    return clean;
}
