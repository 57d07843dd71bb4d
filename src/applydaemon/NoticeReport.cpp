#include "applydaemon/NoticeReport.h"

#include "applydaemon/AddressScan.h"
#include "applydaemon/BounceClass.h"
#include "applydaemon/BounceReason.h"
#include "applydaemon/ExpandedAddresses.h"
#include "applydaemon/FailedRecipientLines.h"
#include "applydaemon/MailSystemSender.h"
#include "applydaemon/MessageOrigin.h"
#include "applydaemon/PhraseSearch.h"
#include "applydaemon/StatusCodes.h"

#include "utility/address/AddressTexts.h"

#include <algorithm>

namespace ApplyDaemon {

namespace {

// Mailbox names a mail system lists without their domain ("\tann" under "Your mail to the
// following recipients could not be delivered"): the returned message's addressee of that name;
// without a returned message to say so, the name at the domain the notice comes from. (Where the
// returned message names nobody so, the word may be a display name: its sole addressee decides.)
std::vector<std::string> LocalRecipientsOfReporter(const BounceEvidence& evidence,
                                                   const AddressFilter& ignore)
{
    std::string from = ExtractEmailAddress(evidence.parts.header.GetValue("From"));
    std::size_t at = from.rfind('@');
    if (at == std::string::npos || !IsMailSystemMailbox(from))
        return {};
    std::vector<std::string> recipients;
    for (const std::string& name : LocalPartsAfterRecipientHeading(evidence.parts.notification)) {
        std::string address = ReturnedRecipientNamed(evidence, name);
        if (address.empty() && evidence.returnedRecipients.empty())
            address = name + from.substr(at);
        if (!address.empty() && !ignore(address))
            recipients.push_back(std::move(address));
    }
    return recipients;
}

void AddNew(std::vector<std::string>& recipients, std::vector<std::string> more)
{
    for (std::string& address : more) {
        if (std::none_of(recipients.begin(), recipients.end(),
                         [&](const std::string& known) { return SameAddress(known, address); }))
            recipients.push_back(std::move(address));
    }
}

// The failed recipients the notice names, from the surest reading to the loosest; when it names
// none, the returned message's one recipient.
std::vector<std::string> NamedRecipients(const BounceEvidence& evidence, const NoticeLayout* layout,
                                         const AddressFilter& ignore)
{
    const std::string& text = evidence.parts.notification;
    if (layout != nullptr) {
        auto party = [&](std::string_view address) { return IsReportParty(evidence, address); };
        std::vector<std::string> named =
            AddressesAfterWords(text, layout->recipientIntroductions, party);
        if (!named.empty())
            return named;
    }
    std::vector<std::string> recipients = FailedRecipientsInLines(text, ignore);
    AddNew(recipients, AddressesBehindPlaceholders(text, evidence.lowerNotification, ignore));
    if (recipients.empty())
        recipients = MailboxesAfterFailureLine(text, ignore);
    // Exim names the failed recipients in a field of its own too, but after routing: the text
    // names the address the message was sent to, and the field counts only when it names none.
    if (recipients.empty())
        recipients = FailedRecipientsField(evidence);
    if (recipients.empty())
        recipients = AddressesOnFailureCauseLines(text, ignore);
    // The subject is one of the report's own lines: Domino names the recipient there.
    if (recipients.empty())
        recipients =
            AddressesOnFailureCauseLines(evidence.parts.header.GetValue("Subject"), ignore);
    if (recipients.empty())
        recipients = LocalRecipientsOfReporter(evidence, ignore);
    if (recipients.empty()) {
        std::string sole = SoleReturnedRecipient(evidence);
        if (!sole.empty())
            recipients.push_back(std::move(sole));
    }
    return recipients;
}

std::vector<std::string> RecipientsOfNotice(const BounceEvidence& evidence,
                                            const NoticeLayout* layout)
{
    auto ignore = [&](std::string_view address) { return IsIgnoredAddress(evidence, address); };
    std::vector<std::string> recipients = NamedRecipients(evidence, layout, ignore);
    UseAddressesExpandedFrom(
        recipients, evidence.parts.notification, evidence.lowerNotification,
        [&](std::string_view address) { return IsPartyOrMailSystem(evidence, address); });
    return recipients;
}

// A warning's own words decide; words of a delay alone do not outweigh words of a final failure
// ("you do not need to resend" closes warnings and final failures alike).
bool SaysNoticeIsWarning(const FailureWords& words, std::string_view lower,
                         const NoticeLayout* layout)
{
    if (words.SaysWarning() || (layout != nullptr && ContainsAnyPhrase(lower, layout->delayWords)))
        return true;
    return words.SaysDelayed() && !words.SaysPermanent();
}

} // namespace

bool ReadNoticeReport(const BounceEvidence& evidence, const NoticeLayout* layout,
                      BounceReport& report)
{
    const std::string& text = evidence.parts.notification;
    const std::string& lower = evidence.lowerNotification;
    FailureWords words(lower);
    std::string enhanced = FindFailureStatus(text);
    int replyCode = FindSmtpReplyCode(text);
    bool hasCode = !enhanced.empty() || replyCode != 0;
    std::string status = !enhanced.empty() ? enhanced : StatusFromReplyCode(replyCode);
    bool delayed = !status.starts_with("5") && SaysNoticeIsWarning(words, lower, layout);
    bool failed = hasCode || words.SaysFailed() || words.NamesCause();
    // A notice that gives no reason at all is still one when its subject says what it is.
    bool bareNotice = HasDeliveryNoticeSubject(evidence.parts.header) &&
                      (layout != nullptr || evidence.fromMailSystem);
    if (!delayed && !failed && !bareNotice)
        return false;
    report.status = status;
    report.recipients = RecipientsOfNotice(evidence, layout);
    report.reportText = text;
    if (delayed) {
        report.code = words.Code(status, false);
        report.reportText.clear(); // its "fails permanently" speaks of a future, not of now
    } else if (!hasCode && words.SaysRetriesRanOut()) {
        // The server gave up because its retries ran out: a temporary cause, final only where
        // the notice itself calls the failure permanent (BounceClassFromCode).
        report.code = words.Code(status, false);
    } else if (!hasCode && !words.NamesCause()) {
        report.code = BounceCode::NotAboutRecipient; // a failure of unknown cause
    } else {
        // Without a code, a notice that returns the message and speaks of no later retry is final.
        bool permanent = !hasCode || !status.starts_with("4");
        report.code = words.Code(status, permanent);
    }
    return true;
}

} // namespace ApplyDaemon
