#include "applydaemon/DeliveryStatusReport.h"

#include "applydaemon/AddressScan.h"
#include "applydaemon/BounceClass.h"
#include "applydaemon/BounceReason.h"
#include "applydaemon/DeliveryStatus.h"
#include "applydaemon/ExpandedAddresses.h"
#include "applydaemon/StatusCodes.h"

#include <algorithm>

namespace ApplyDaemon {

namespace {

// One recipient of the notification as it is judged.
struct StatusEntry {
    std::string action;
    std::string status;
    std::string address;
    std::string diagnostic;
};

// The address a list knows the recipient by: the original recipient when the report gives one
// (an alias may have been expanded on the way), else the final one or the address the text says
// it was expanded from; never the list's own. A block that names no address (a file or a program
// was the destination) stands for the address the server's failed-recipients field names, else
// the returned message's sole addressee.
std::string AddressOf(const DeliveryStatusRecipient& recipient, const BounceEvidence& evidence)
{
    if (!recipient.originalRecipient.empty())
        return IsReturnedSenderOnly(evidence, recipient.originalRecipient)
                   ? std::string()
                   : recipient.originalRecipient;
    if (!recipient.finalRecipient.empty()) {
        if (IsReturnedSenderOnly(evidence, recipient.finalRecipient))
            return {};
        // Without Original-Recipient the text may still say what the final one was expanded
        // from.
        return AddressExpandedFrom(
            recipient.finalRecipient, evidence.parts.notification, evidence.lowerNotification,
            [&](std::string_view address) { return IsPartyOrMailSystem(evidence, address); });
    }
    std::vector<std::string> failedField = FailedRecipientsField(evidence);
    if (failedField.size() == 1)
        return failedField.front();
    return SoleReturnedRecipient(evidence);
}

// "failed", "delayed" or a positive action; a missing action is read from the status class.
std::string ActionOf(const DeliveryStatusRecipient& recipient, const std::string& status,
                     const BounceEvidence& evidence)
{
    if (recipient.action.starts_with("fail"))
        return "failed";
    if (recipient.action.starts_with("delay"))
        return "delayed";
    if (!recipient.action.empty())
        return recipient.action;
    if (status.starts_with("2"))
        return "delivered";
    if (status.starts_with("4") && SaysDeliveryIsDelayed(evidence.lowerNotification))
        return "delayed";
    return status.empty() && recipient.diagnosticCode.empty() ? std::string() : "failed";
}

// A server that gave up on a recipient whose own server refused it for good ("550 5.5.0") reports
// a permanent failure, whatever class the reporting server put in the Status field.
std::string StatusOfFailure(const std::string& status, std::string_view diagnostic)
{
    if (!status.starts_with('4'))
        return status;
    std::string remote = FindEnhancedStatus(diagnostic);
    return remote.starts_with('5') && FindSmtpReplyCode(diagnostic) / 100 == 5 ? remote : status;
}

// Some servers write the delivery status fields into the text of a plain notice.
bool HasStatusFieldsInText(std::string_view lowerText)
{
    std::size_t at = lowerText.find("final-recipient:");
    return at != std::string_view::npos && (at == 0 || lowerText[at - 1] == '\n');
}

std::vector<StatusEntry> StatusEntries(const BounceEvidence& evidence)
{
    std::vector<std::string_view> bodies(evidence.parts.deliveryStatus.begin(),
                                         evidence.parts.deliveryStatus.end());
    if (bodies.empty())
        bodies.push_back(evidence.parts.notification);
    std::vector<StatusEntry> entries;
    for (std::string_view body : bodies) {
        for (const DeliveryStatusRecipient& recipient : ParseDeliveryStatus(body)) {
            std::string status = RefineStatus(recipient.status, recipient.diagnosticCode);
            std::string action = ActionOf(recipient, status, evidence);
            if (action == "failed")
                status = StatusOfFailure(status, recipient.diagnosticCode);
            entries.push_back(
                {action, status, AddressOf(recipient, evidence), recipient.diagnosticCode});
        }
    }
    return entries;
}

// The report from the recipients with that action: the first one's status and cause, every
// one's address. False when no recipient has the action.
bool ReadEntriesWithAction(const std::vector<StatusEntry>& entries, std::string_view action,
                           const BounceEvidence& evidence, BounceReport& report)
{
    auto first = std::find_if(entries.begin(), entries.end(),
                              [&](const StatusEntry& entry) { return entry.action == action; });
    if (first == entries.end())
        return false;
    const std::string& notification = evidence.parts.notification;
    std::string_view cause = first->diagnostic.empty() ? std::string_view(notification)
                                                       : std::string_view(first->diagnostic);
    bool delayed = action == "delayed";
    report.status = first->status;
    report.code = FailureCode(first->status, cause, !delayed && !first->status.starts_with("4"));
    // A notice of delay speaks of what happens "if the delivery fails permanently": only the
    // server's own words count for it.
    report.reportText = delayed ? first->diagnostic : notification + "\n" + first->diagnostic;
    for (const StatusEntry& entry : entries) {
        if (entry.action == action && !entry.address.empty() &&
            std::none_of(
                report.recipients.begin(), report.recipients.end(),
                [&](const std::string& known) { return SameAddress(known, entry.address); }))
            report.recipients.push_back(entry.address);
    }
    return true;
}

} // namespace

bool ReadDeliveryStatusReport(const BounceEvidence& evidence, bool fieldsInText,
                              BounceReport& report)
{
    if (evidence.parts.deliveryStatus.empty() &&
        !(fieldsInText && HasStatusFieldsInText(evidence.lowerNotification)))
        return false;
    std::vector<StatusEntry> entries = StatusEntries(evidence);
    if (ReadEntriesWithAction(entries, "failed", evidence, report) ||
        ReadEntriesWithAction(entries, "delayed", evidence, report))
        return true;
    for (const StatusEntry& entry : entries) {
        if (entry.action == "delivered" || entry.action == "relayed" ||
            entry.action == "expanded") {
            report.code = BounceCode::Receipt;
            report.status = entry.status;
            return true;
        }
    }
    return false;
}

} // namespace ApplyDaemon
