#include "applydaemon/BounceAnalysis.h"

#include "applydaemon/BounceClass.h"
#include "applydaemon/BounceEvidence.h"
#include "applydaemon/ChallengeNotice.h"
#include "applydaemon/DeliveryStatusReport.h"
#include "applydaemon/MailSystemSender.h"
#include "applydaemon/MessageOrigin.h"
#include "applydaemon/NoticeLayouts.h"
#include "applydaemon/NoticeReport.h"
#include "applydaemon/SesNotification.h"

#include "utility/address/AddressTexts.h"
#include "utility/text/AsciiCase.h"

namespace ApplyDaemon {

namespace {

std::string ContentType(const CMimeHeader& header)
{
    return ToLowerAscii(header.GetValue("Content-Type"));
}

// How far into a notice a mail system's own words may stand when nothing else marks the message
// as a report: a person who pastes a report into a letter writes something first.
constexpr std::size_t kLayoutWordsNearStart = 300;

bool OpensNotice(const BounceEvidence& evidence, NoticeLayoutMatch match)
{
    std::size_t start = evidence.lowerNotification.find_first_not_of(" \t\r\n");
    return start != std::string::npos && match.position - start <= kLayoutWordsNearStart;
}

// Only the shape of a message makes it a delivery report, never its subject or prose alone: a
// report part, a null return path, a mail system's sender, Exim's failed-recipients field, or
// the opening words of a particular mail system's layout (anywhere, from a mailbox that takes no
// replies) in a message that is no reply, forward, automatic answer or list manager's mail.
bool IsShapedLikeReport(const BounceEvidence& evidence, NoticeLayoutMatch match)
{
    const CMimeHeader& header = evidence.parts.header;
    if (evidence.fromMailSystem)
        return true;
    // A reply or a forward is a person's message, whatever it quotes; a list manager's own reply
    // to a command or a post names no failed delivery.
    if (IsReplySubject(header) || evidence.autoReply || IsFromListManager(header))
        return false;
    // A mailbox that takes no replies is no person's: its layout words may stand anywhere.
    bool noReplySender = IsNoReplyMailbox(ExtractEmailAddress(header.GetValue("From")));
    return evidence.nullReturnPath || ContentType(header).starts_with("multipart/report") ||
           header.HasField("X-Failed-Recipients") ||
           (match.layout != nullptr && match.layout->particular &&
            (noReplySender || OpensNotice(evidence, match)));
}

// A notice that holds the message until its sender confirms (in its text or in the server's
// diagnostic) is an automatic answer, unless the server refused the message for good.
BounceReport UnlessChallenge(const BounceEvidence& evidence, BounceReport report)
{
    if (report.status.starts_with('5') ||
        !(AsksSenderToConfirm(evidence.lowerNotification) ||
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
    bool shaped = IsShapedLikeReport(evidence, match);
    if (ReadDeliveryStatusReport(evidence, shaped, report))
        return UnlessChallenge(evidence, std::move(report));
    report = BounceReport{};
    if (evidence.parts.hasDispositionNotification) {
        report.code = BounceCode::Receipt;
        return report;
    }
    if (shaped && ReadNoticeReport(evidence, match.layout, report))
        return UnlessChallenge(evidence, std::move(report));
    report = BounceReport{};
    report.code = evidence.autoReply ? BounceCode::AutoReply : BounceCode::NotAReport;
    return report;
}

} // namespace ApplyDaemon
