#include "applydaemon/BounceEvidence.h"

#include "applydaemon/AddressScan.h"
#include "applydaemon/MailSystemSender.h"
#include "applydaemon/MessageOrigin.h"

#include "utility/text/AsciiCase.h"

#include <algorithm>

namespace ApplyDaemon {

namespace {

std::string WithLineFeeds(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] == '\r' && index + 1 < text.size() && text[index + 1] == '\n')
            continue;
        result += text[index];
    }
    return result;
}

void AddAddressesOfField(const CMimeHeader& header, std::string_view name,
                         std::vector<std::string>& addresses)
{
    std::string value = header.GetValue(name);
    if (value.empty())
        return;
    for (std::string& address : FindAddressesInText(value))
        addresses.push_back(std::move(address));
}

std::vector<std::string> AddressesToIgnore(const BounceParts& parts)
{
    std::vector<std::string> ignored;
    for (std::string_view field :
         {"From", "To", "Cc", "Sender", "Reply-To", "Delivered-To", "Envelope-To", "X-Original-To"})
        AddAddressesOfField(parts.header, field, ignored);
    for (std::string_view field : {"From", "Sender", "Reply-To", "Return-Path"})
        AddAddressesOfField(parts.returnedHeader, field, ignored);
    return ignored;
}

} // namespace

BounceEvidence GatherBounceEvidence(std::string_view messageText)
{
    BounceEvidence evidence;
    evidence.parts = SplitBounceMessage(WithLineFeeds(messageText));
    evidence.lowerNotification = ToLowerAscii(evidence.parts.notification);
    const CMimeHeader& header = evidence.parts.header;
    evidence.fromMailSystem = IsFromMailSystem(header);
    evidence.nullReturnPath = HasNullReturnPath(header);
    evidence.autoReply = IsAutoReply(header);
    evidence.ignoredAddresses = AddressesToIgnore(evidence.parts);
    return evidence;
}

bool IsIgnoredAddress(const BounceEvidence& evidence, std::string_view address)
{
    if (IsMailSystemMailbox(address))
        return true;
    return std::any_of(evidence.ignoredAddresses.begin(), evidence.ignoredAddresses.end(),
                       [&](const std::string& other) { return SameAddress(other, address); });
}

std::string SoleReturnedRecipient(const BounceEvidence& evidence)
{
    std::vector<std::string> to;
    AddAddressesOfField(evidence.parts.returnedHeader, "To", to);
    if (to.size() != 1 || IsIgnoredAddress(evidence, to.front()))
        return {};
    return to.front();
}

} // namespace ApplyDaemon
