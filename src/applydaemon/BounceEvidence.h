// What the recognisers of bounce layouts read: the message taken apart once, its notification in
// lower case, the marks of its sender, and the addresses that are never the failed recipients.
#pragma once

#include "applydaemon/BounceParts.h"

#include <string>
#include <string_view>
#include <vector>

namespace ApplyDaemon {

struct BounceEvidence {
    BounceParts parts;
    std::string lowerNotification; // parts.notification in lower case
    bool fromMailSystem = false;   // MAILER-DAEMON, postmaster, "Mail Delivery System"...
    bool nullReturnPath = false;   // "Return-Path: <>"
    bool autoReply = false;        // the marks of a mail program's automatic answer
    // The report's own sender and addressees (the list), the returned message's sender: an
    // address among these is never taken for a failed recipient.
    std::vector<std::string> partyAddresses;
    // Where the report was delivered ("Delivered-To", "X-Original-To"): the list's bounce
    // address, except that DragonFly writes the failed address there.
    std::vector<std::string> deliveryAddresses;
};

BounceEvidence GatherBounceEvidence(std::string_view messageText);

// The address is a party of the report, one it was delivered to, or a mail system's mailbox.
bool IsIgnoredAddress(const BounceEvidence& evidence, std::string_view address);
// The address is a party of the report or one it was delivered to.
bool IsReportAddress(const BounceEvidence& evidence, std::string_view address);
// The address is one of the report's parties: the test for an address that a layout's own
// recipient sentence names, which is never a bystander's.
bool IsReportParty(const BounceEvidence& evidence, std::string_view address);

// The one address the returned message was sent to; "" when it had none or several, or is itself
// a mail system's report.
std::string SoleReturnedRecipient(const BounceEvidence& evidence);

} // namespace ApplyDaemon
