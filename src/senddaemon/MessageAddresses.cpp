/*
 * Turns a message header into an envelope of one sender and a comma-joined recipient list, and
 * checks such a list against the account's refused domains. Recipients are gathered as full list
 * entries first and reduced to bare addresses last. FindRefusedDomain works on the list text alone
 * and needs no header.
 */
#include "senddaemon/MessageAddresses.h"

#include "mime/MimeHeader.h"
#include "senddaemon/Configuration.h"
#include "senddaemon/ConfigurationKeys.h"
#include "utility/text/AsciiCase.h"
#include "utility/address/AsciiDomain.h"
#include "utility/address/EmailAddressList.h"
#include "utility/runtime/LastError.h"
#include "utility/text/TokenizeString.h"

namespace SendDaemon {

namespace {

// A domain as the filter compares it: in ASCII form (a domain written in another script and its
// "xn--" form are one domain), without regard to case.
std::string FilteredDomain(std::string_view domain)
{
    // A domain for which no ASCII form can be made is compared as written, in lower case.
    return ToLowerAscii(ToAsciiDomain(domain).value_or(std::string(domain)));
}

// A preferred field that is present but empty counts as missing, so the other field is used.
std::string FirstOf(const CMimeHeader& header, std::string_view preferred, std::string_view other)
{
    std::string value = header.GetValue(preferred);
    return value.empty() ? header.GetValue(other) : value;
}

// Entries without an address are passed over; the result is empty when no entry has one.
std::string FirstBareAddress(std::string_view list)
{
    for (const EmailAddress& entry : EmailAddressList(list)) {
        std::string address = entry.GetAddress();
        if (!address.empty())
            return address;
    }
    return "";
}

} // namespace

std::string AddHeaderAddresses(const CMimeHeader& header, std::string_view fieldName,
                               std::string_view list)
{
    EmailAddressList addresses(list);
    std::string value = header.GetValue(fieldName);
    if (!value.empty()) {
        for (const EmailAddress& entry : EmailAddressList(value))
            addresses.Add(entry);
    }
    return addresses.Format();
}

std::string NormalizeRecipients(std::string_view list)
{
    std::string joined;
    for (const EmailAddress& entry : EmailAddressList(list)) {
        std::string address = entry.GetAddress();
        if (address.empty())
            continue; // an empty entry between two separators
        if (!joined.empty())
            joined += ',';
        joined += address;
    }
    return joined;
}

bool ReadSenderAndRecipients(const std::filesystem::path& file, std::string& sender,
                             std::string& recipients)
{
    CMimeHeader header;
    return header.LoadFromFile(file) && SenderAndRecipientsOf(header, sender, recipients);
}

bool SenderAndRecipientsOf(const CMimeHeader& header, std::string& sender, std::string& recipients)
{
    std::string from = FirstOf(header, "X-Zqk-Return-Path-Override", "From");
    std::string to = FirstOf(header, "X-Zqk-Recipient-Override", "To");
    // The inner call runs first, so the entries of CC come before those of BCC. Both are added
    // even when the override field has taken the place of To.
    to = AddHeaderAddresses(header, "BCC", AddHeaderAddresses(header, "CC", to));
    from = FirstBareAddress(from);
    to = NormalizeRecipients(to);
    if (from.empty() || to.empty()) {
        SetLastErrorText("Missing sender and/or recipient info.");
        return false;
    }
    // The outputs are written only once both parts are found, so a failed call leaves the caller's
    // strings as they were.
    sender = std::move(from);
    recipients = std::move(to);
    return true;
}

std::string FindRefusedDomain(const CConfiguration* configuration, std::string_view recipients)
{
    if (configuration == nullptr || !ReadExactSwitch(*configuration, Keys::UseDomainFilter))
        return "";
    std::vector<std::string> refused =
        Utility::TokenizeString(ReadText(*configuration, Keys::DomainFilter), ",; ");
    // The entries are converted once here, so that the loop below converts only the recipient's
    // domain.
    for (std::string& domain : refused)
        domain = FilteredDomain(domain);
    // Every recipient is checked: a message with several recipients must not reach a refused
    // domain behind an allowed first one.
    for (const EmailAddress& entry : EmailAddressList(recipients)) {
        std::string domain = entry.GetDomain();
        // A recipient without a domain cannot match and is passed over. The domain is returned as
        // GetDomain gave it, not in the form used for comparing.
        if (!domain.empty() &&
            std::find(refused.begin(), refused.end(), FilteredDomain(domain)) != refused.end())
            return domain;
    }
    return "";
}

} // namespace SendDaemon
