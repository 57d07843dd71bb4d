/*
 * Answers questions about an address text by parsing it afresh on each call, as one address
 * through EmailAddress or as a list through EmailAddressList, and keeps nothing between calls.
 */
#include "utility/address/AddressTexts.h"

#include "utility/address/EmailAddress.h"
#include "utility/address/EmailAddressList.h"
#include "utility/text/TrimText.h"

#include <algorithm>

std::string ExtractEmailAddress(std::string_view text)
{
    return EmailAddress(text).GetAddress(true);
}

std::string ExtractDisplayName(std::string_view text)
{
    return EmailAddress(text).GetDisplayName();
}

std::string GetRecipientName(std::string_view text, std::string_view fallbackName)
{
    std::string displayName = ExtractDisplayName(text);
    std::string_view trimmedName = TrimWhiteSpace(displayName);
    if (!trimmedName.empty())
        return std::string(trimmedName);
    if (!fallbackName.empty())
        return std::string(fallbackName);
    std::string address = ExtractEmailAddress(text);
    return address.substr(0, address.find('@'));
}

bool IsValidEmailAddressList(std::string_view text)
{
    EmailAddressList list(text);
    // all_of is true for an empty range, so emptiness needs its own test.
    return !list.empty() && std::all_of(list.begin(), list.end(),
                                        [](const EmailAddress& entry) { return entry.IsValid(); });
}

std::string GetFirstEmailAddress(std::string_view text)
{
    EmailAddressList list(text);
    return list.empty() ? std::string() : list[0].Format();
}
