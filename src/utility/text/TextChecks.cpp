/*
 * Checks text by a plain byte test and by a trial compilation whose Boost exception becomes the
 * program's own.
 */
#include "utility/text/TextChecks.h"

#include "utility/runtime/ZqkException.h"

#include <algorithm>
#include <boost/regex.hpp>
#include <string>

bool IsAllDigits(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void ValidateRegularExpression(std::string_view pattern)
{
    try {
        // The object is never used: constructing it is the test, as Boost throws on a malformed
        // pattern.
        boost::regex compiled(pattern.begin(), pattern.end());
    } catch (const boost::regex_error& error) {
        ThrowZqkException(
            "Invalid regular expression \"" + std::string(pattern) + "\": " + error.what(), 0);
    }
}
