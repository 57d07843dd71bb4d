#include "applydaemon/ParseFieldSimpleForm.h"

#include <boost/regex.hpp>

#include <stdexcept>

namespace {

constexpr std::string_view kRegexSpecials = "\\.|*?+(){}[]^$";

// Filled with the escaped look-for text (%1%), separator (%2%), end (%3%) and blank class (%4%).
constexpr std::string_view kSimpleFormTemplate = "^%4%*%1%%4%*%2%%4%*(.*?)%4%*%3%";

bool IsRegexSpecial(char c)
{
    return kRegexSpecials.find(c) != std::string_view::npos;
}

std::string FillTemplate(std::string_view pattern, std::string_view lookFor,
                         std::string_view separator, std::string_view end, std::string_view blank)
{
    const std::string_view arguments[] = {lookFor, separator, end, blank};
    std::string filled;
    for (std::size_t index = 0; index < pattern.size(); ++index) {
        if (pattern[index] == '%' && index + 2 < pattern.size() && pattern[index + 2] == '%' &&
            pattern[index + 1] >= '1' && pattern[index + 1] <= '4') {
            filled += arguments[pattern[index + 1] - '1'];
            index += 2;
        } else {
            filled += pattern[index];
        }
    }
    return filled;
}

// Matches the template as a text: the three texts are groups, and each blank class may be "\s",
// "[[:blank:]]" or absent. A group holds only what EscapeRegexText writes (plain characters and
// escaped specials), so a hand-written pattern with a live "." or "*" in its label stays a regular
// expression rather than losing its meaning when the simple form is edited, and the split between
// the texts is never in doubt.
const boost::regex& SimpleFormRecogniser()
{
    static const boost::regex recogniser = [] {
        const std::string escapedText = R"((?:[^\\.|*?+(){}\[\]^$]|\\[\\.|*?+(){}\[\]^$])*)";
        const std::string text = "(" + escapedText + ")";
        const std::string end = R"((\$|\\z|)" + escapedText + ")";
        const std::string anyBlank = R"((?:(?:\\s)|(?:\[\[\:blank\:\]\]))?)";
        return boost::regex(
            FillTemplate(EscapeRegexText(kSimpleFormTemplate), text, text, end, anyBlank),
            boost::regex::perl);
    }();
    return recogniser;
}

} // namespace

const std::vector<std::string>& SimpleFormSeparators()
{
    static const std::vector<std::string> separators = {":", "=", "-", ":="};
    return separators;
}

const std::vector<std::string>& SimpleFormEnds()
{
    static const std::vector<std::string> ends = {std::string(kEndOfLine),
                                                  std::string(kEndOfMessage)};
    return ends;
}

std::string EscapeRegexText(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size() + text.size() / 4);
    for (char c : text) {
        if (IsRegexSpecial(c))
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::string UnescapeRegexText(std::string_view text)
{
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] == '\\' && index + 1 < text.size() && IsRegexSpecial(text[index + 1]))
            ++index;
        plain += text[index];
    }
    return plain;
}

std::string ComposeParseFieldRegex(std::string_view lookFor, std::string_view separator,
                                   std::string_view end)
{
    std::string_view blank = end == kEndOfLine ? "[[:blank:]]" : "\\s";
    std::string endPattern = EscapeRegexText(end);
    if (endPattern == kEndOfLine)
        endPattern = "$";
    else if (endPattern == kEndOfMessage)
        endPattern = "\\z";
    return FillTemplate(kSimpleFormTemplate, EscapeRegexText(lookFor), EscapeRegexText(separator),
                        endPattern, blank);
}

std::string PatternToEndText(std::string_view pattern)
{
    if (pattern == "$")
        return std::string(kEndOfLine);
    if (pattern == "\\z")
        return std::string(kEndOfMessage);
    return std::string(pattern);
}

std::optional<ParseFieldSimpleForm> GetParseFieldSimpleForm(const ParseFieldRule& rule)
{
    if (rule.format != "$1")
        return std::nullopt;
    boost::smatch groups;
    try {
        if (!boost::regex_match(rule.regex, groups, SimpleFormRecogniser()))
            return std::nullopt;
    } catch (const std::runtime_error&) {
        return std::nullopt; // Boost gave up on a pathological pattern: it is no simple form
    }
    std::string end = PatternToEndText(groups.str(3));
    if (end != kEndOfLine && end != kEndOfMessage)
        end = UnescapeRegexText(end);
    return ParseFieldSimpleForm{UnescapeRegexText(groups.str(1)), UnescapeRegexText(groups.str(2)),
                                end};
}
