/*
 * Recognises an Amazon SES notification by its leading brace and its type, and fills the bounce
 * report from it. It does not parse JSON: it strips the backslashes and then searches for quoted
 * keys, which serves a bare document and one nested in an SNS envelope alike. The report is left
 * untouched when the result is false.
 */
#include "applydaemon/SesNotification.h"

#include "applydaemon/BounceClass.h"
#include "applydaemon/BounceReason.h"
#include "applydaemon/StatusCodes.h"

#include <algorithm>

namespace ApplyDaemon {

namespace {

// The string value of the first "key" at or after `from`; "" when there is none. Escapes are
// removed from the document beforehand, so values hold no quotes.
std::string StringValue(std::string_view json, std::string_view key, std::size_t from = 0,
                        std::size_t* end = nullptr)
{
    std::string quoted = "\"" + std::string(key) + "\"";
    std::size_t at = json.find(quoted, from);
    if (at == std::string_view::npos)
        return {};
    // A value that is not a string, such as a number or an object, gives "", and no later key of
    // the same name is tried.
    std::size_t value = json.find_first_not_of(" \t\r\n:", at + quoted.size());
    if (value == std::string_view::npos || json[value] != '"')
        return {};
    std::size_t close = json.find('"', value + 1);
    if (close == std::string_view::npos)
        return {};
    if (end != nullptr)
        *end = close;
    return std::string(json.substr(value + 1, close - value - 1));
}

void ReadBounce(std::string_view json, BounceReport& report)
{
    // The search is confined to the recipient list, so that an "emailAddress" after its closing
    // bracket is not taken for a bounced one. Without a closing bracket the list runs to the end
    // of the text.
    std::size_t listStart = json.find("\"bouncedRecipients\"");
    std::size_t listEnd = json.find(']', listStart);
    std::string_view list = listStart == std::string_view::npos
                                ? std::string_view()
                                : json.substr(listStart, listEnd - listStart);
    std::size_t position = 0;
    // Each search resumes at the closing quote of the last address; a missing or empty address
    // ends the loop.
    for (std::string address = StringValue(list, "emailAddress", 0, &position); !address.empty();
         address = StringValue(list, "emailAddress", position, &position))
        report.recipients.push_back(std::move(address));
    std::string status = FindEnhancedStatus(StringValue(list, "status"));
    std::string diagnostic = StringValue(list, "diagnosticCode");
    // The status outranks "bounceType": "5.1.1" is permanent and "4.4.7" is not, whatever the type
    // says. The first status found in the list stands for all its recipients.
    bool permanent =
        status.empty() ? StringValue(json, "bounceType") == "Permanent" : status.starts_with('5');
    report.status = status;
    report.code = FailureCode(status, diagnostic, permanent);
}

} // namespace

bool ReadSesNotification(const BounceEvidence& evidence, BounceReport& report)
{
    std::string_view text = evidence.parts.notification;
    std::size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos || text[start] != '{')
        return false;
    std::string json(text.substr(start));
    // In an envelope the keys read \"notificationType\"; without the backslashes they match the
    // same search as in a bare document.
    json.erase(std::remove(json.begin(), json.end(), '\\'), json.end());
    std::string type = StringValue(json, "notificationType");
    if (type == "Bounce")
        ReadBounce(json, report);
    else if (type == "Delivery")
        report.code = BounceCode::Receipt;
    else if (type == "Complaint")
        report.code = BounceCode::NotAReport;
    else
        return false;
    return true;
}

} // namespace ApplyDaemon
