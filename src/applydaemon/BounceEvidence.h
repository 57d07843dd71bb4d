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
    // The returned message's sender (the list) and its addressees, the latter also as bare local
    // parts ("To: ann" of a message sent on the reporting host itself).
    std::vector<std::string> returnedSenders;
    std::vector<std::string> returnedRecipients;
};

BounceEvidence GatherBounceEvidence(std::string_view messageText);

// The address is a party of the report, one it was delivered to, or a mail system's mailbox.
bool IsIgnoredAddress(const BounceEvidence& evidence, std::string_view address);
// The address is a party of the report or one it was delivered to.
bool IsReportAddress(const BounceEvidence& evidence, std::string_view address);
// The address is one of the report's parties: the test for an address that a layout's own
// recipient sentence names, which is never a bystander's.
bool IsReportParty(const BounceEvidence& evidence, std::string_view address);

// The test for an address that a report's own recipient field names (Final-Recipient,
// X-Failed-Recipients): such a field names recipients only, so the one address to refuse there is
// the list's own, the returned message's sender, unless that message was addressed to its sender
// too (someone who wrote to themselves).
bool IsReturnedSenderOnly(const BounceEvidence& evidence, std::string_view address);

// The addresses of Exim's "X-Failed-Recipients" field, those IsReturnedSenderOnly refuses left out.
std::vector<std::string> FailedRecipientsField(const BounceEvidence& evidence);

// The address among the returned message's addressees whose local part is `localPart`; "" when
// there is none.
std::string ReturnedRecipientNamed(const BounceEvidence& evidence, std::string_view localPart);

// The one address the returned message was sent to; "" when it had none or several, or is itself
// a mail system's report.
std::string SoleReturnedRecipient(const BounceEvidence& evidence);

} // namespace ApplyDaemon
