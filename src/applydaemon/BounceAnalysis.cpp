#include "applydaemon/BounceAnalysis.h"

#include "applydaemon/BounceClass.h"
#include "applydaemon/BounceEvidence.h"
#include "applydaemon/DeliveryStatusReport.h"
#include "applydaemon/MessageOrigin.h"
#include "applydaemon/NoticeLayouts.h"
#include "applydaemon/NoticeReport.h"

#include "utility/text/AsciiCase.h"

namespace ApplyDaemon {

namespace {

std::string ContentType(const CMimeHeader& header)
{
    return ToLowerAscii(header.GetValue("Content-Type"));
}

// A reply or a forward is a person's message, whatever it quotes.
bool IsReplyOrForward(const CMimeHeader& header)
{
    return !header.GetValue("In-Reply-To").empty() || IsReplySubject(header);
}

// Only the shape of a message makes it a delivery report, never its subject or prose alone: a
// report part, a null return path, a mail system's sender, Exim's failed-recipients field, or
// the words of a particular mail system's layout in a message that is no reply, forward or
// automatic answer.
bool IsShapedLikeReport(const BounceEvidence& evidence, const NoticeLayout* layout)
{
    const CMimeHeader& header = evidence.parts.header;
    if (evidence.fromMailSystem)
        return true;
    if (IsReplyOrForward(header) || evidence.autoReply)
        return false;
    return evidence.nullReturnPath || ContentType(header).starts_with("multipart/report") ||
           header.HasField("X-Failed-Recipients") || (layout != nullptr && layout->particular);
}

} // namespace

BounceReport AnalyseBounce(std::string_view messageText)
{
    BounceEvidence evidence = GatherBounceEvidence(messageText);
    const NoticeLayout* layout = FindNoticeLayout(evidence.lowerNotification);
    bool shaped = IsShapedLikeReport(evidence, layout);
    BounceReport report;
    if (ReadDeliveryStatusReport(evidence, shaped, report))
        return report;
    report = BounceReport{};
    if (evidence.parts.hasDispositionNotification) {
        report.code = BounceCode::Receipt;
        return report;
    }
    if (shaped && ReadNoticeReport(evidence, layout, report))
        return report;
    report = BounceReport{};
    report.code = evidence.autoReply ? BounceCode::AutoReply : BounceCode::NotAReport;
    return report;
}

} // namespace ApplyDaemon
