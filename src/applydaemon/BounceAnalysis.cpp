#include "applydaemon/BounceAnalysis.h"

#include "applydaemon/BounceClass.h"
#include "applydaemon/BounceEvidence.h"
#include "applydaemon/BounceReason.h"
#include "applydaemon/ChallengeNotice.h"
#include "applydaemon/DeliveryStatusReport.h"
#include "applydaemon/LetterMarks.h"
#include "applydaemon/MailSystemSender.h"
#include "applydaemon/MessageOrigin.h"
#include "applydaemon/NoticeLayouts.h"
#include "applydaemon/NoticeReport.h"
#include "applydaemon/SesNotification.h"
#include "applydaemon/StatusCodes.h"

#include "utility/address/AddressTexts.h"
#include "utility/text/AsciiCase.h"
#include "utility/text/TrimText.h"

#include <algorithm>

namespace ApplyDaemon {

namespace {

// How far into a notice a mail system's own words may stand when nothing else marks the message
// as a report: a person who pastes a report into a letter writes something first.
constexpr std::size_t kLayoutWordsNearStart = 300;

bool OpensNotice(const BounceEvidence& evidence, NoticeLayoutMatch match)
{
    std::size_t start = evidence.lowerNotification.find_first_not_of(" \t\r\n");
    return start != std::string::npos && match.position - start <= kLayoutWordsNearStart;
}

// A reply or a forward is a person's message, whatever it quotes; an automatic answer is none of
// a mail system's; a list manager's own reply to a command or a post names no failed delivery.
bool IsAnswerOrListMail(const BounceEvidence& evidence)
{
    const CMimeHeader& header = evidence.parts.header;
    return IsReplySubject(header) || evidence.autoReply || IsFromListManager(header);
}

// A null return path or the fields only a mail system writes on its report.
bool HasReportMarks(const BounceEvidence& evidence)
{
    return evidence.nullReturnPath || HasReportFields(evidence.parts.header);
}

// What a mail system leaves that a person's mail may carry too: a daemon's or postmaster's mailbox
// in "Sender", and Exchange's notice field, which Exchange writes without a value, so that nothing
// tells it from one that anyone's program adds. They mark a report only beside a notice's other
// marks: where the message does not read as a person's letter.
bool HasMarksPeoplesMailMayCarry(const BounceEvidence& evidence)
{
    return evidence.mailSystemSender ||
           evidence.parts.header.HasField("X-MS-Exchange-Message-Is-Ndr");
}

// A mailbox that takes no replies is no person's.
bool IsFromNoReplyMailbox(const BounceEvidence& evidence)
{
    return IsNoReplyMailbox(ExtractEmailAddress(evidence.parts.header.GetValue("From")));
}

// The marks that make a message a delivery report whatever its prose: a report part, a mail
// system's sender, the fields above, or the opening words of a particular mail system's layout
// (anywhere, from a mailbox that takes no replies) in a message that is no answer or list mail.
// A person's letter is none all the same, unless a mail system's sender or a report's field marks
// it (IsPersonsLetter).
bool IsMarkedAsReport(const BounceEvidence& evidence, NoticeLayoutMatch match)
{
    if (evidence.fromMailSystem)
        return true;
    if (IsAnswerOrListMail(evidence))
        return false;
    return HasReportMarks(evidence) || HasMarksPeoplesMailMayCarry(evidence) ||
           (match.layout != nullptr && match.layout->particular &&
            (IsFromNoReplyMailbox(evidence) || OpensNotice(evidence, match)));
}

// The opening of the notice in lower case: its first unquoted lines, as far as they hold
// kLayoutWordsNearStart characters without the blanks around them (a notice made from HTML keeps
// runs of them).
std::string OpeningWords(std::string_view lowerNotification)
{
    std::string words;
    for (std::size_t position = 0;
         position < lowerNotification.size() && words.size() < kLayoutWordsNearStart;) {
        std::size_t end =
            std::min(lowerNotification.find('\n', position), lowerNotification.size());
        std::string_view line = TrimWhiteSpace(lowerNotification.substr(position, end - position));
        if (!line.empty() && !line.starts_with('>'))
            words.append(line).append("\n");
        position = end + 1;
    }
    return words;
}

// Any sender may write a notice: a gateway, a provider's service mailbox, an ordinary mailbox. One
// without the marks above is read as a report when it opens by saying that a delivery failed
// (as a mail system does; a person writes something first) and has a report's form besides: a
// status or reply code, a returned copy, or a notice's subject; it must then name a failed address
// too (AnalyseBounce). A person's letter may still do all that (IsPersonsLetter). A reply, a mail
// program's answer and list mail are none; "Auto-Submitted" alone is no answer's mark, reports
// carry it too.
bool StatesFailedDelivery(const BounceEvidence& evidence, NoticeLayoutMatch match)
{
    const CMimeHeader& header = evidence.parts.header;
    if (IsReplySubject(header) || IsMailProgramsAnswer(header) || IsFromListManager(header))
        return false;
    if (!(match.layout != nullptr && OpensNotice(evidence, match)) &&
        !SaysDeliveryFailed(OpeningWords(evidence.lowerNotification)))
        return false;
    const std::string& text = evidence.parts.notification;
    return evidence.parts.returnedHeader.size() != 0 || HasDeliveryNoticeSubject(header) ||
           !FindFailureStatus(text).empty() || FindSmtpReplyCode(text) != 0;
}

// A message that a person wrote is no report, whatever notice it tells of, quotes or forwards: one
// without the evidence a mail system leaves (its mailbox in From or Return-Path, a report's
// fields) that reads as a letter (LetterMarks.h). How a sender is named proves nothing: people,
// clubs and shops write from info@ or "Help Desk" too. A wrong "none" costs a retry; a wrong bounce
// loses the person's request and removes the member whose address the letter names.
bool IsPersonsLetter(const BounceEvidence& evidence, NoticeLayoutMatch match)
{
    if (evidence.fromMailSystem || HasReportMarks(evidence) || IsFromNoReplyMailbox(evidence))
        return false;
    bool layoutOpens =
        match.layout != nullptr && match.layout->particular && OpensNotice(evidence, match);
    return ReadsAsLetter(evidence, layoutOpens ? match.position : std::string::npos);
}

// A notice that holds the message until its sender confirms (in its text or in the server's
// diagnostic) is an automatic answer, unless the server refused the message for good.
BounceReport UnlessChallenge(const BounceEvidence& evidence, BounceReport report)
{
    if (report.status.starts_with('5') || !(AsksSenderToConfirm(evidence.lowerNotification) ||
                                            AsksSenderToConfirm(ToLowerAscii(report.reportText))))
        return report;
    BounceReport answer;
    answer.code = BounceCode::AutoReply;
    return answer;
}

} // namespace

BounceReport AnalyseBounce(std::string_view messageText)
{
    BounceEvidence evidence = GatherBounceEvidence(messageText);
    BounceReport report;
    // An abuse report quotes a delivered message: no failure, whatever its words say.
    if (evidence.parts.hasFeedbackReport)
        return report;
    if (!IsReplySubject(evidence.parts.header) && ReadSesNotification(evidence, report))
        return report;
    report = BounceReport{};
    NoticeLayoutMatch match = FindNoticeLayout(evidence.lowerNotification);
    bool marked = IsMarkedAsReport(evidence, match);
    bool byWords = !marked && StatesFailedDelivery(evidence, match);
    // Judged only where the message would be read as a report: most mail is none.
    bool readAsReport = marked || byWords || !evidence.parts.deliveryStatus.empty();
    if (readAsReport && IsPersonsLetter(evidence, match)) {
        report.code = evidence.autoReply ? BounceCode::AutoReply : BounceCode::NotAReport;
        return report;
    }
    if (ReadDeliveryStatusReport(evidence, marked || byWords, report))
        return UnlessChallenge(evidence, std::move(report));
    report = BounceReport{};
    if (evidence.parts.hasDispositionNotification) {
        report.code = BounceCode::Receipt;
        return report;
    }
    if ((marked || byWords) && ReadNoticeReport(evidence, match.layout, report) &&
        (marked || !report.recipients.empty()))
        return UnlessChallenge(evidence, std::move(report));
    report = BounceReport{};
    report.code = evidence.autoReply ? BounceCode::AutoReply : BounceCode::NotAReport;
    return report;
}

} // namespace ApplyDaemon
