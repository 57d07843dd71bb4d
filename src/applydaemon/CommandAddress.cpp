/*
 * Accepts command address text only when raw character checks, the parsed list and the bare
 * address all pass, and keeps rejected text whole.
 */
#include "applydaemon/CommandAddress.h"

#include "datalayer/MergeVariables.h"
#include "utility/address/AddressCheck.h"
#include "utility/address/EmailAddressList.h"

#include <string>

namespace ApplyDaemon {

namespace {

bool HasUnsafeCharacter(std::string_view text)
{
    for (char c : text) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative without the cast and
        // count as a control character.
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            return true;
    }
    return false;
}

} // namespace

bool IsOneValidAddress(std::string_view text)
{
    if (HasUnsafeCharacter(text) || text.find(kVariableOpener) != std::string_view::npos)
        return false;
    EmailAddressList list(text);
    if (list.size() != 1 || !list.Groups().empty())
        return false;
    const EmailAddress& entry = list[0];
    return IsValidEmailAddress(entry.GetAddress());
}

EmailAddress MakeCommandAddress(std::string_view text)
{
    if (IsOneValidAddress(text))
        return EmailAddress(text);
    return EmailAddress(std::string_view(), text);
}

} // namespace ApplyDaemon
