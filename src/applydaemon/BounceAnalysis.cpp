#include "applydaemon/BounceAnalysis.h"

#include "applydaemon/AddressScan.h"
#include "applydaemon/BounceClass.h"
#include "applydaemon/BounceParts.h"
#include "applydaemon/BounceReason.h"
#include "applydaemon/DeliveryStatus.h"
#include "applydaemon/MessageOrigin.h"
#include "applydaemon/StatusCodes.h"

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

bool Contains(const std::vector<std::string>& addresses, std::string_view address)
{
    return std::any_of(addresses.begin(), addresses.end(),
                       [&](const std::string& other) { return SameAddress(other, address); });
}

// The bare addresses of an address-list field.
std::vector<std::string> AddressesOfField(const CMimeHeader& header, std::string_view name)
{
    std::vector<std::string> addresses;
    std::string value = header.GetValue(name);
    if (value.empty())
        return addresses;
    for (const std::string& address : FindAddressesInText(value))
        addresses.push_back(address);
    return addresses;
}

// The one recipient the returned message was sent to; "" when it had none or several.
std::string SoleReturnedRecipient(const BounceParts& parts)
{
    std::vector<std::string> to = AddressesOfField(parts.returnedHeader, "To");
    return to.size() == 1 ? to.front() : std::string();
}

// Addresses in a notice that are not the failed recipients: the report's own sender and
// addressees (the list), the sender of the returned message, and mail system mailboxes.
std::vector<std::string> AddressesToIgnore(const BounceParts& parts)
{
    std::vector<std::string> ignored;
    for (std::string_view field : {"From", "To", "Cc", "Sender", "Reply-To"}) {
        for (std::string& address : AddressesOfField(parts.header, field))
            ignored.push_back(std::move(address));
    }
    for (std::string_view field : {"From", "Sender", "Reply-To", "Return-Path"}) {
        for (std::string& address : AddressesOfField(parts.returnedHeader, field))
            ignored.push_back(std::move(address));
    }
    return ignored;
}

bool IsMailSystemMailbox(std::string_view address)
{
    std::string lower = ToLowerAscii(address);
    return lower.starts_with("mailer-daemon@") || lower.starts_with("postmaster@");
}

std::vector<std::string> RecipientsOfNotice(const BounceParts& parts)
{
    std::vector<std::string> recipients = AddressesOfField(parts.header, "X-Failed-Recipients");
    if (!recipients.empty())
        return recipients;
    std::vector<std::string> ignored = AddressesToIgnore(parts);
    for (std::string& address : FindAddressesInText(parts.notification)) {
        if (!Contains(ignored, address) && !IsMailSystemMailbox(address))
            recipients.push_back(std::move(address));
    }
    if (recipients.empty()) {
        std::string sole = SoleReturnedRecipient(parts);
        if (!sole.empty())
            recipients.push_back(sole);
    }
    return recipients;
}

std::string JoinedReportText(const BounceParts& parts)
{
    std::string text = parts.notification;
    for (const std::string& status : parts.deliveryStatus)
        text.append("\n").append(status);
    return text;
}

// The address a list knows the recipient by: the original recipient when the report gives one
// (an alias may have been expanded on the way), else the final one.
std::string AddressOf(const DeliveryStatusRecipient& recipient, const BounceParts& parts)
{
    if (!recipient.originalRecipient.empty())
        return recipient.originalRecipient;
    if (!recipient.finalRecipient.empty())
        return recipient.finalRecipient;
    return SoleReturnedRecipient(parts);
}

// "failed", "delayed" or a positive action; a missing action is read from the status class.
std::string ActionOf(const DeliveryStatusRecipient& recipient, const std::string& status,
                     const BounceParts& parts)
{
    if (!recipient.action.empty())
        return recipient.action;
    if (status.starts_with("2"))
        return "delivered";
    if (status.starts_with("4") && SaysDeliveryIsDelayed(parts.notification))
        return "delayed";
    return status.empty() && recipient.diagnosticCode.empty() ? std::string() : "failed";
}

// One recipient of a delivery status notification as it is judged.
struct StatusEntry {
    std::string action;
    std::string status;
    std::string address;
    std::string diagnostic;
};

std::vector<StatusEntry> StatusEntries(const BounceParts& parts)
{
    std::vector<StatusEntry> entries;
    for (const std::string& body : parts.deliveryStatus) {
        for (const DeliveryStatusRecipient& recipient : ParseDeliveryStatus(body)) {
            std::string status = RefineStatus(recipient.status, recipient.diagnosticCode);
            std::string action = ActionOf(recipient, status, parts);
            entries.push_back(
                {action, status, AddressOf(recipient, parts), recipient.diagnosticCode});
        }
    }
    return entries;
}

// The report from the recipients with that action: the first one's status and cause, every
// one's address. False when no recipient has the action.
bool ReadEntriesWithAction(const std::vector<StatusEntry>& entries, std::string_view action,
                           const BounceParts& parts, BounceReport& report)
{
    auto first = std::find_if(entries.begin(), entries.end(),
                              [&](const StatusEntry& entry) { return entry.action == action; });
    if (first == entries.end())
        return false;
    report.status = first->status;
    if (action == "delayed") {
        report.code = BounceCode::Delayed;
    } else {
        std::string_view cause = first->diagnostic.empty() ? std::string_view(parts.notification)
                                                           : std::string_view(first->diagnostic);
        report.code = FailureCode(first->status, cause, !first->status.starts_with("4"));
    }
    for (const StatusEntry& entry : entries) {
        if (entry.action == action && !entry.address.empty() &&
            !Contains(report.recipients, entry.address))
            report.recipients.push_back(entry.address);
    }
    return true;
}

// Failed recipients decide; without them delayed ones; without those a positive notice.
bool ReadDeliveryStatus(const BounceParts& parts, BounceReport& report)
{
    std::vector<StatusEntry> entries = StatusEntries(parts);
    if (ReadEntriesWithAction(entries, "failed", parts, report) ||
        ReadEntriesWithAction(entries, "delayed", parts, report))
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

// A notice in words: what the codes and phrases of its text say.
bool ReadNotice(const BounceParts& parts, BounceReport& report)
{
    const std::string& text = parts.notification;
    std::string enhanced = FindFailureStatus(text);
    int replyCode = FindSmtpReplyCode(text);
    bool hasCode = !enhanced.empty() || replyCode != 0;
    std::string status = !enhanced.empty() ? enhanced : StatusFromReplyCode(replyCode);
    // "You do not need to resend" closes warnings and final failures alike.
    bool delayed =
        SaysDeliveryIsDelayed(text) && !status.starts_with("5") && !SaysFailureIsPermanent(text);
    bool failed = hasCode || SaysDeliveryFailed(text) || NamesFailureCause(text);
    if (!delayed && !failed) {
        if (!IsFromMailSystem(parts.header) || !HasDeliveryNoticeSubject(parts.header))
            return false;
    }
    report.status = status;
    report.recipients = RecipientsOfNotice(parts);
    if (delayed) {
        report.code = BounceCode::Delayed;
    } else if (!hasCode && !NamesFailureCause(text)) {
        report.code = BounceCode::NotAboutRecipient; // a failure of unknown cause
    } else {
        bool permanent = hasCode ? !report.status.starts_with("4") : !SaysFailureIsTransient(text);
        report.code = FailureCode(report.status, text, permanent);
    }
    return true;
}

} // namespace

BounceReport AnalyseBounce(std::string_view messageText)
{
    BounceParts parts = SplitBounceMessage(WithLineFeeds(messageText));
    BounceReport report;
    report.reportText = JoinedReportText(parts);
    if (!parts.deliveryStatus.empty() && ReadDeliveryStatus(parts, report))
        return report;
    if (parts.hasDispositionNotification) {
        report.code = BounceCode::Receipt;
        return report;
    }
    bool fromMailSystem = IsFromMailSystem(parts.header);
    bool noticeShaped = fromMailSystem || HasDeliveryNoticeSubject(parts.header) ||
                        !parts.header.GetValue("X-Failed-Recipients").empty();
    // A person's automatic reply may well speak of mail that is not delivered.
    if (noticeShaped && (fromMailSystem || !IsAutoReply(parts.header)) && ReadNotice(parts, report))
        return report;
    report = BounceReport{};
    report.reportText = JoinedReportText(parts);
    report.code = IsAutoReply(parts.header) ? BounceCode::AutoReply : BounceCode::NotAReport;
    return report;
}

} // namespace ApplyDaemon
