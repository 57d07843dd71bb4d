#include "applydaemon/BounceEvidence.h"

#include "applydaemon/AddressScan.h"
#include "applydaemon/FailedRecipientLines.h"
#include "applydaemon/MailSystemSender.h"
#include "applydaemon/MessageOrigin.h"

#include "mime/EncodedWords.h"

#include "utility/text/AsciiCase.h"
#include "utility/text/TokenizeString.h"
#include "utility/text/TrimText.h"

#include <algorithm>
#include <cctype>

namespace ApplyDaemon {

namespace {

std::string WithLineFeeds(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    std::size_t start = 0;
    for (std::size_t cr = text.find("\r\n"); cr != std::string_view::npos;
         cr = text.find("\r\n", start)) {
        result.append(text.substr(start, cr - start));
        start = cr + 1;
    }
    result.append(text.substr(start));
    return result;
}

// The field as it stands, unfolded: an address is never an encoded word, and decoding the
// display names of every party would cost more than all the rest of the reading.
std::string RawValue(const CMimeHeader& header, std::string_view name)
{
    auto field = header.Find(name);
    return field == header.end() ? std::string() : UnfoldHeaderValue(field->value);
}

void AddAddressesOfField(const CMimeHeader& header, std::string_view name,
                         std::vector<std::string>& addresses)
{
    std::string value = RawValue(header, name);
    if (value.empty())
        return;
    for (std::string& address : FindAddressesInText(value))
        addresses.push_back(std::move(address));
}

std::vector<std::string> AddressesOfFields(const CMimeHeader& header,
                                           std::initializer_list<std::string_view> fields)
{
    std::vector<std::string> addresses;
    for (std::string_view field : fields)
        AddAddressesOfField(header, field, addresses);
    return addresses;
}

bool IsAmong(const std::vector<std::string>& addresses, std::string_view address)
{
    return std::any_of(addresses.begin(), addresses.end(),
                       [&](const std::string& other) { return SameAddress(other, address); });
}

bool IsBareLocalPart(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_' ||
               c == '+';
    });
}

// The addresses of an address list field, and its entries that are a bare local part.
std::vector<std::string> AddresseesOfField(const CMimeHeader& header, std::string_view name)
{
    std::string value = RawValue(header, name);
    std::vector<std::string> addressees = FindAddressesInText(value);
    for (const std::string& entry : Utility::TokenizeString(value, ",")) {
        std::string_view bare = TrimWhiteSpace(entry);
        if (bare.starts_with('<') && bare.ends_with('>'))
            bare = bare.substr(1, bare.size() - 2);
        if (IsBareLocalPart(bare))
            addressees.emplace_back(bare);
    }
    return addressees;
}

// The local part of an address equals the bare local part, or the whole of another address.
bool SameAddressee(std::string_view addressee, std::string_view address)
{
    if (addressee.find('@') != std::string_view::npos)
        return SameAddress(addressee, address);
    return SameAddress(addressee, address.substr(0, address.rfind('@')));
}

// The address of the "for" clause of a Received field ("from a by b with ESMTP id x for
// <ann@example.com>; date"); "" when it has none.
std::string RecipientOfReceived(std::string_view received)
{
    std::string lower = ToLowerAscii(received.substr(0, received.rfind(';')));
    std::size_t at = lower.rfind(" for ");
    if (at == std::string::npos)
        at = lower.rfind("\tfor ");
    return at == std::string::npos ? std::string() : AddressAtStartOf(received.substr(at + 5));
}

} // namespace

BounceEvidence GatherBounceEvidence(std::string_view messageText)
{
    BounceEvidence evidence;
    // Most messages reach here with LF line ends already: no copy for them.
    evidence.parts = messageText.find("\r\n") == std::string_view::npos
                         ? SplitBounceMessage(messageText)
                         : SplitBounceMessage(WithLineFeeds(messageText));
    evidence.lowerNotification = ToLowerAscii(evidence.parts.notification);
    const CMimeHeader& header = evidence.parts.header;
    evidence.fromMailSystem = IsFromMailSystem(header);
    evidence.mailSystemSender = NamesMailSystemAsSender(header);
    evidence.nullReturnPath = HasNullReturnPath(header);
    evidence.autoReply = IsAutoReply(header);
    evidence.partyAddresses =
        AddressesOfFields(header, {"From", "To", "Cc", "Sender", "Reply-To"});
    const CMimeHeader& returned = evidence.parts.returnedHeader;
    evidence.returnedSenders =
        AddressesOfFields(returned, {"From", "Sender", "Reply-To", "Return-Path"});
    evidence.partyAddresses.insert(evidence.partyAddresses.end(), evidence.returnedSenders.begin(),
                                   evidence.returnedSenders.end());
    for (std::string_view field : {"To", "Cc"}) {
        for (std::string& addressee : AddresseesOfField(returned, field))
            evidence.returnedRecipients.push_back(std::move(addressee));
    }
    evidence.deliveryAddresses =
        AddressesOfFields(header, {"Delivered-To", "Envelope-To", "X-Original-To"});
    return evidence;
}

bool WasReturnedCopySentTo(const BounceEvidence& evidence, std::string_view address)
{
    return std::any_of(
        evidence.returnedRecipients.begin(), evidence.returnedRecipients.end(),
        [&](const std::string& addressee) { return SameAddressee(addressee, address); });
}

bool IsIgnoredAddress(const BounceEvidence& evidence, std::string_view address)
{
    return IsMailSystemMailbox(address) ||
           (IsReportAddress(evidence, address) && !WasReturnedCopySentTo(evidence, address));
}

bool IsPartyOrMailSystem(const BounceEvidence& evidence, std::string_view address)
{
    return IsMailSystemMailbox(address) || IsReportAddress(evidence, address);
}

bool IsReportAddress(const BounceEvidence& evidence, std::string_view address)
{
    return IsAmong(evidence.partyAddresses, address) ||
           IsAmong(evidence.deliveryAddresses, address);
}

bool IsReportParty(const BounceEvidence& evidence, std::string_view address)
{
    return IsAmong(evidence.partyAddresses, address) && !WasReturnedCopySentTo(evidence, address);
}

bool IsReturnedSenderOnly(const BounceEvidence& evidence, std::string_view address)
{
    return IsAmong(evidence.returnedSenders, address) && !WasReturnedCopySentTo(evidence, address);
}

std::string ReturnedRecipientNamed(const BounceEvidence& evidence, std::string_view localPart)
{
    for (const std::string& addressee : evidence.returnedRecipients) {
        std::size_t at = addressee.rfind('@');
        if (at != std::string::npos && SameAddress(addressee.substr(0, at), localPart))
            return addressee;
    }
    return {};
}

std::vector<std::string> FailedRecipientsField(const BounceEvidence& evidence)
{
    std::vector<std::string> recipients;
    std::string field = evidence.parts.header.GetValue("X-Failed-Recipients");
    for (const std::string& entry : Utility::TokenizeString(field, ",")) {
        std::string address = AddressAtStartOf(entry);
        if (!address.empty() && !IsReturnedSenderOnly(evidence, address))
            recipients.push_back(std::move(address));
    }
    return recipients;
}

std::string SoleReturnedRecipient(const BounceEvidence& evidence)
{
    const CMimeHeader& returned = evidence.parts.returnedHeader;
    // A report that came back inside a report was sent to the first message's sender.
    if (IsFromMailSystem(returned))
        return {};
    std::vector<std::string> to;
    AddAddressesOfField(returned, "To", to);
    // A list writes its own address there and the member's in no field: the one to ask then is
    // the server that took the message last, whose Received field says whom it was for.
    if (to.size() == 1 && !IsPartyOrMailSystem(evidence, to.front()))
        return to.front();
    std::string receivedFor = RecipientOfReceived(RawValue(returned, "Received"));
    if (receivedFor.empty() || IsIgnoredAddress(evidence, receivedFor))
        return {};
    return receivedFor;
}

} // namespace ApplyDaemon
