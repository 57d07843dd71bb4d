#include "applydaemon/ClassifyBounce.h"

#include "applydaemon/BounceAnalysis.h"

#include "mime/Message.h"

#include <exception>

namespace ApplyDaemon {

namespace {

std::string WithCrLf(std::string_view text)
{
    std::string result;
    result.reserve(text.size() + text.size() / 32);
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] == '\n' && (index == 0 || text[index - 1] != '\r'))
            result += '\r';
        result += text[index];
    }
    return result;
}

} // namespace

std::string PrepareBounceText(std::string_view text)
{
    std::string_view head = text.substr(0, kBounceTextLimit);
    try {
        CMessage message;
        message.Parse(head);
        message.RemoveHeader("Received");
        return WithCrLf(message.GetText());
    } catch (const std::exception&) {
        // A header the model cannot read: the analysis reads the text as it came.
        return WithCrLf(head);
    }
}

std::string BounceClassification::RecipientList() const
{
    std::string list;
    for (const std::string& recipient : recipients)
        list.append(list.empty() ? "" : ",").append(recipient);
    return list;
}

BounceClassification ClassifyBounceMessage(std::string_view messageText)
{
    // No PrepareBounceText round trip: the analysis parses the text once itself, takes LF and
    // CR LF alike, and reads no "Received" field.
    BounceReport report = AnalyseBounce(messageText.substr(0, kBounceTextLimit));
    BounceClassification result;
    result.code = report.code;
    result.status = std::move(report.status);
    // A 4.x.x status keeps the failure temporary even when the server gave up: the cause may pass
    // and the address may be good. Only without such a status may the words call it permanent.
    std::string_view permanentWords;
    if (!result.status.starts_with('4'))
        permanentWords = report.reportText;
    result.bounceClass = BounceClassFromCode(report.code, permanentWords);
    if (result.bounceClass != NotABounce)
        result.recipients = std::move(report.recipients);
    return result;
}

void ClassifyBounce(std::string_view messageText, BounceClass& bounceClass, std::string& address)
{
    BounceClassification result = ClassifyBounceMessage(messageText);
    bounceClass = result.bounceClass;
    if (bounceClass != NotABounce)
        address = result.recipients.empty() ? std::string() : result.recipients.front();
}

} // namespace ApplyDaemon
