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
    evidence.partyAddresses =
        AddressesOfFields(header, {"From", "To", "Cc", "Sender", "Reply-To"});
    for (std::string& address : AddressesOfFields(evidence.parts.returnedHeader,
                                                  {"From", "Sender", "Reply-To", "Return-Path"}))
        evidence.partyAddresses.push_back(std::move(address));
    evidence.deliveryAddresses =
        AddressesOfFields(header, {"Delivered-To", "Envelope-To", "X-Original-To"});
    return evidence;
}

bool IsIgnoredAddress(const BounceEvidence& evidence, std::string_view address)
{
    return IsMailSystemMailbox(address) || IsReportAddress(evidence, address);
}

bool IsReportAddress(const BounceEvidence& evidence, std::string_view address)
{
    return IsReportParty(evidence, address) || IsAmong(evidence.deliveryAddresses, address);
}

bool IsReportParty(const BounceEvidence& evidence, std::string_view address)
{
    return IsAmong(evidence.partyAddresses, address);
}

std::string SoleReturnedRecipient(const BounceEvidence& evidence)
{
    // A report that came back inside a report was sent to the first message's sender.
    if (IsFromMailSystem(evidence.parts.returnedHeader))
        return {};
    std::vector<std::string> to;
    AddAddressesOfField(evidence.parts.returnedHeader, "To", to);
    if (to.size() != 1 || IsIgnoredAddress(evidence, to.front()))
        return {};
    return to.front();
}

} // namespace ApplyDaemon
