/*
 * Uses the "@" signs to tell whether several parsed entries are one mailbox whose name was split
 * at a separator. ReadSenderMailbox parses the text as a list, hands it to JoinSenderNameParts and
 * takes the result only when several entries became one; otherwise it parses the text again as a
 * single address.
 */
#include "utility/address/SenderMailbox.h"

#include <algorithm>
#include <string>

namespace {

bool HasAt(const EmailAddress& entry)
{
    return entry.GetAddress().find('@') != std::string::npos ||
           entry.GetDisplayName().find('@') != std::string::npos;
}

// What an entry without an address of its own stands for: a piece of the display name.
std::string NamePiece(const EmailAddress& entry)
{
    const std::string& name = entry.GetDisplayName();
    const std::string address = entry.GetAddress();
    if (name.empty() || address.empty())
        return name + address;
    return name + " " + address;
}

} // namespace

EmailAddressList JoinSenderNameParts(const EmailAddressList& entries)
{
    // An incomplete list is left alone, since its unread text could hold another "@".
    if (entries.size() < 2 || !entries.Groups().empty() || !entries.IsComplete())
        return entries;
    const auto withAt = std::count_if(entries.begin(), entries.end(), HasAt);
    const auto mailbox = std::find_if(entries.begin(), entries.end(), [](const EmailAddress& entry) {
        return entry.GetAddress().find('@') != std::string::npos;
    });
    // A count of one can come from a display name alone; then no entry has an "@" in its address
    // and there is nothing to join around.
    if (withAt != 1 || mailbox == entries.end())
        return entries;
    std::string name;
    for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
        const std::string piece = entry == mailbox ? entry->GetDisplayName() : NamePiece(*entry);
        if (piece.empty())
            continue; // an empty entry between two separators
        if (!name.empty())
            name += ", ";
        name += piece;
    }
    EmailAddressList joined;
    joined.Add(EmailAddress(name, mailbox->GetAddress()));
    return joined;
}

EmailAddress ReadSenderMailbox(std::string_view text)
{
    const EmailAddressList entries(text);
    const EmailAddressList joined = JoinSenderNameParts(entries);
    if (entries.size() > 1 && joined.size() == 1)
        return joined[0];
    return EmailAddress(text);
}
