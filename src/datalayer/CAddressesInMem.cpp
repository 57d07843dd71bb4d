/*
 * Turns address-list text into trimmed entries and back, and tests an address against one entry.
 * The constructor drops blank entries once, so a list built from text holds none. IsMatch expands
 * placeholders in a copy at each call, so the stored entry keeps them and ToText writes them back
 * unexpanded.
 */
#include "datalayer/CAddressesInMem.h"

#include "datalayer/MergeVariables.h"

#include "utility/address/EmailAddressList.h"
#include "utility/runtime/ZqkException.h"
#include "utility/text/AsciiCase.h"

#include <boost/regex.hpp>

#include <string_view>

namespace DataLayer {

namespace {

// The result is a view into the caller's text, which must outlive it. Only spaces go, not tabs: "
// a b " gives "a b".
std::string_view TrimBlanks(std::string_view text)
{
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A value merged into a pattern stands for itself: an address such as "a.b+c@x.org" must not
// turn into a pattern that matches other addresses, nor break the pattern.
std::string EscapeForRegex(const std::string& value)
{
    std::string escaped;
    escaped.reserve(value.size());
    for (char c : value) {
        // With this, "a.b+c" becomes "a\.b\+c", which matches only itself.
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos)
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

bool MatchesPattern(const std::string& pattern, const std::string& address)
{
    boost::regex expression;
    try {
        expression.assign(pattern);
    } catch (const boost::regex_error& error) {
        ThrowZqkException("Invalid regular expression \"" + pattern + "\": " + error.what(), 0);
    }
    return boost::regex_match(address, expression);
}

} // namespace

CAddressesInMem::CAddressesInMem(const std::string& addressList)
{
    ShareVariableDelimiters(); // an entry "$(Email)" is one address, not a comment
    for (const EmailAddress& address : EmailAddressList(addressList)) {
        std::string text = address.GetAddress();
        std::string_view bare = TrimBlanks(text);
        if (!bare.empty())
            entries_.emplace_back(bare);
    }
}

std::string CAddressesInMem::ToText() const
{
    std::string text;
    for (const std::string& entry : entries_) {
        if (!text.empty())
            text += ';';
        text += entry;
    }
    return text;
}

bool CAddressesInMem::IsMatch(std::size_t index, const std::string& address, bool isRegex) const
{
    // A copy, since expansion rewrites it; an index past the end throws std::out_of_range here.
    std::string entry = entries_.at(index);
    if (isRegex) {
        ExpandVariables(entry, false, EscapeForRegex);
        return MatchesPattern(entry, address);
    }
    ExpandVariables(entry, false);
    return ToLowerAscii(entry) == ToLowerAscii(address);
}

} // namespace DataLayer
