/*
 * Searches a text for the first match of a Perl-style regular expression, writes that match
 * through a format string and reports where one sub-expression lies in the text. The two shorter
 * overloads pass on to the full one with sub-expression 0, the whole match. A faulty pattern
 * throws, but a search that is given up counts as no match.
 */
#include "utility/text/RegexFormatMatch.h"

#include "utility/runtime/LastError.h"
#include "utility/runtime/ZqkException.h"
#include "utility/log/Log.h"

#include <boost/regex.hpp>

#include <stdexcept>

namespace {

boost::regex CompilePattern(const std::string& pattern)
{
    try {
        return boost::regex(pattern, boost::regex::perl);
    } catch (const boost::regex_error& error) {
        ThrowZqkException("Error in regular expression \"" + pattern + "\": " + error.what());
    }
}

} // namespace

bool RegexFormatMatch(std::string_view text, const std::string& pattern, const std::string& format,
                      std::string* result, int subExpression, std::ptrdiff_t* position,
                      std::ptrdiff_t* length)
{
    // All three outputs are required, even when the text would not match. They are left unchanged
    // when the result is false.
    if (!result || !position || !length)
        throw std::runtime_error(InvalidArgumentsText());
    // Compiled outside the try block below: a pattern error is also a runtime_error in Boost and
    // must not pass for a search that was too complex.
    boost::regex expression = CompilePattern(pattern);
    // The match holds iterators into the caller's text, so positions are byte offsets from its
    // start.
    boost::match_results<std::string_view::const_iterator> match;
    try {
        if (!boost::regex_search(text.begin(), text.end(), match, expression, boost::match_default))
            return false;
    } catch (const std::runtime_error& error) {
        // Boost gives up on a search that is too complex with a plain runtime_error; a pattern
        // from a user or a message must not stop the engine, so the text counts as not matching.
        WriteLog(LogLevel::Warning, "The regular expression \"%s\" was given up as too complex (%s); "
                 "the text is taken as not matching.", pattern.c_str(), error.what());
        return false;
    }
    *result = match.format(format, boost::format_all);
    // A group can exist without having matched: "(a)|b" on "b" leaves group 1 out, which gives
    // position -1 and length 0. A number below 0 or beyond the last group gives the same.
    bool takesPart = subExpression >= 0 && static_cast<std::size_t>(subExpression) < match.size() &&
                     match[subExpression].matched;
    *position = takesPart ? match.position(subExpression) : -1;
    *length = takesPart ? match.length(subExpression) : 0;
    return true;
}

bool RegexFormatMatch(std::string_view text, const std::string& pattern, const std::string& format,
                      std::string* result, std::ptrdiff_t* position, std::ptrdiff_t* length)
{
    return RegexFormatMatch(text, pattern, format, result, 0, position, length);
}

bool RegexFormatMatch(std::string_view text, const std::string& pattern, const std::string& format,
                      std::string* result)
{
    // These only satisfy the full overload, which refuses null pointers; their values are dropped.
    std::ptrdiff_t position;
    std::ptrdiff_t length;
    return RegexFormatMatch(text, pattern, format, result, 0, &position, &length);
}
