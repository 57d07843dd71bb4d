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
    bool fromMailSystem = false;   // a MAILER-DAEMON or postmaster mailbox sent it
    bool mailSystemSender = false; // "Sender" names one (NamesMailSystemAsSender)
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

// The returned message was addressed to the address ("To", "Cc"; a bare local part counts).
bool WasReturnedCopySentTo(const BounceEvidence& evidence, std::string_view address);

// The test for a failed recipient the notice names: a mail system's mailbox never is one, and nor
// is a party of the report or an address it was delivered to, unless the returned message was
// sent to that address (someone who wrote to themselves; spam whose forged sender was its
// recipient too).
bool IsIgnoredAddress(const BounceEvidence& evidence, std::string_view address);
// The address is a mail system's mailbox, a party of the report or one it was delivered to: the
// test for an address a failed one was expanded from. A list writes to its own address and the
// member's is expanded from it; that never makes the list its own member.
bool IsPartyOrMailSystem(const BounceEvidence& evidence, std::string_view address);
// The address is a party of the report or one it was delivered to.
bool IsReportAddress(const BounceEvidence& evidence, std::string_view address);
// The address is one of the report's parties, and the returned message was not sent to it: the
// test for an address that a layout's own recipient sentence names, which is never a bystander's.
bool IsReportParty(const BounceEvidence& evidence, std::string_view address);

// The test for an address that a report's own recipient field names (Final-Recipient,
// X-Failed-Recipients): such a field names recipients only, so the one address to refuse there is
// the list's own, the returned message's sender, unless that message was addressed to its sender
// too.
bool IsReturnedSenderOnly(const BounceEvidence& evidence, std::string_view address);

// The addresses of Exim's "X-Failed-Recipients" field, those IsReturnedSenderOnly refuses left out.
std::vector<std::string> FailedRecipientsField(const BounceEvidence& evidence);

// The address among the returned message's addressees whose local part is `localPart`; "" when
// there is none.
std::string ReturnedRecipientNamed(const BounceEvidence& evidence, std::string_view localPart);

// The one address the returned message was sent to: its sole "To" unless that is a party of the
// report (a list's own address), else the address its first "Received" field says it was for;
// "" when there is none, or the message is itself a mail system's report.
std::string SoleReturnedRecipient(const BounceEvidence& evidence);

} // namespace ApplyDaemon
