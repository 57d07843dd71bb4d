/*
 * Copies the parts of one message into literal variables whose names start with "Original-".
 * SetOriginalMessageVariables takes the From text along two paths: read as a mailbox list, its
 * first usable entry fills the "From-" names; read as one address, it fills the "Sender-" names.
 * Both paths split the display name into words and derive the name parts from them, and every
 * value ends in SetOriginal, which adds the common prefix.
 */
#include "deliverydaemon/OriginalMessageVariables.h"

#include "datalayer/MergeVariables.h"
#include "utility/address/AddressTexts.h"
#include "utility/address/EmailAddressList.h"
#include "utility/address/NameParts.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <string>

namespace {

void SetOriginal(const std::string& name, const std::string& value)
{
    SetLiteralVariable("Original-" + name, value, false);
}

// The first mailbox of the header value; empty when it holds none.
EmailAddress FirstMailbox(const std::string& headerValue)
{
    // The mailbox is returned by value, because the list it comes from lives only as long as the
    // loop.
    for (const EmailAddress& address : EmailAddressList(headerValue)) {
        // A display name alone is enough, so "From-Email" can be empty while "From-Name" is
        // filled.
        if (!address.GetAddress().empty() || !address.GetDisplayName().empty())
            return address;
    }
    return {};
}

// The display name, else the part of the address before its "@".
std::string SenderName(const EmailAddress& mailbox)
{
    if (!mailbox.GetDisplayName().empty())
        return mailbox.GetDisplayName();
    const std::string address = mailbox.GetAddress();
    // Without an "@", find gives npos and substr keeps the whole text; an empty address gives an
    // empty name.
    return address.substr(0, address.find('@'));
}

void SetNameParts(const std::string& prefix, const StringList& words)
{
    SetOriginal(prefix + "Name", JoinNameParts(words));
    SetOriginal(prefix + "First-Name", FirstNamePart(words));
    SetOriginal(prefix + "Middle-Name", MiddleNamePart(words));
    SetOriginal(prefix + "Last-Name", LastNamePart(words));
}

// "Original-Sender-...": the From text read as one address; a sender without a name is greeted
// by the substitute name.
void SetSenderVariables(const std::string& from)
{
    SetOriginal("Sender-Email", ExtractEmailAddress(from));
    const StringList words = SplitNameWords(ExtractDisplayName(from));
    SetOriginal("Sender-Name", JoinNameParts(words));
    // The substitute fills the three single parts only; "Sender-Name" keeps what the empty word
    // list gave above.
    if (words.IsEmpty()) {
        const std::string substitute = GetSettingString(Settings::Service::SubstituteName);
        for (const char* part : {"Sender-First-Name", "Sender-Middle-Name", "Sender-Last-Name"})
            SetOriginal(part, substitute);
        return;
    }
    SetOriginal("Sender-First-Name", FirstNamePart(words));
    SetOriginal("Sender-Middle-Name", MiddleNamePart(words));
    SetOriginal("Sender-Last-Name", LastNamePart(words));
}

} // namespace

void SetOriginalMessageVariables(const CMessage& message)
{
    const std::string from = message.GetFrom();
    SetOriginal("Header", message.GetHeaderText());
    SetOriginal("To", message.GetTo());
    SetOriginal("From", from);
    SetOriginal("Subject", message.GetSubject());
    SetOriginal("Date", message.GetDate());
    const EmailAddress sender = FirstMailbox(from);
    SetNameParts("From-", SplitNameWords(SenderName(sender)));
    SetOriginal("From-Email", sender.GetAddress());
    SetOriginal("Body", message.GetPlainText());
    // An empty From leaves the "Sender-" variables untouched, while the "From-" ones above are
    // written in either case.
    if (!from.empty())
        SetSenderVariables(from);
}
