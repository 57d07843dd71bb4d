/*
 * Turns an address header value or a plain name into the parts used for greeting.
 * PersonNameOfHeader only chooses the text and leaves the rest to SplitPersonName, so both ways in
 * follow the same splitting and capitalising.
 */
#include "engine/PersonName.h"

#include "utility/address/EmailAddressList.h"
#include "utility/address/NameParts.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"
#include "utility/text/CapitalizeWords.h"
#include "utility/text/TrimText.h"

namespace {

// The part before the first "@"; the whole address when it has none or begins with one.
std::string LocalPart(const std::string& address)
{
    std::size_t at = address.find('@');
    return at == std::string::npos || at == 0 ? address : address.substr(0, at);
}

} // namespace

PersonName PersonNameOfHeader(std::string_view headerValue)
{
    EmailAddressList addresses(headerValue);
    // An empty address stands in for an empty list, so element 0 is not read and the steps below
    // still run.
    EmailAddress first = addresses.empty() ? EmailAddress() : addresses[0];
    std::string name(TrimWhiteSpace(first.GetDisplayName()));
    if (name.empty())
        name = GetRecentSettingString(Settings::Service::SubstituteName);
    if (name.empty())
        name = LocalPart(first.GetAddress());
    return SplitPersonName(name);
}

PersonName SplitPersonName(std::string_view name)
{
    StringList words = SplitNameWords(name);
    PersonName parts{FirstNamePart(words), MiddleNamePart(words), LastNamePart(words), ""};
    if (GetRecentSettingInt(Settings::Service::CapitalizeNames) != 0) {
        parts.first = CapitalizeWords(parts.first);
        parts.middle = CapitalizeWords(parts.middle);
        parts.last = CapitalizeWords(parts.last);
    }
    // Joined after capitalising, so the full name has the same case as its parts.
    parts.full = JoinNameParts(MakeNameParts(parts.first, parts.middle, parts.last));
    return parts;
}
