// Composing a recipient's message from its job's template.
#include "jobdaemon/Recipient.h"

#include "datalayer/MergeVariableArchive.h"
#include "datalayer/MergeVariables.h"
#include "datalayer/PrivateHeaders.h"
#include "engine/AutomaticReplyMark.h"
#include "engine/DataFieldValues.h"
#include "engine/TrackingIdAssignment.h"
#include "jobdaemon/Job.h"
#include "utility/address/EmailAddress.h"
#include "utility/address/NameParts.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"
#include "utility/text/CapitalizeWords.h"
#include "utility/time/Clock.h"

#include <boost/date_time/posix_time/conversion.hpp>

#include <ctime>
#include <string_view>

namespace JobDaemon {

namespace {

// Saves the calling thread's variables and restores them when the scope ends, however it ends.
class SavedVariables {
public:
    SavedVariables() { PushVariables(); }
    ~SavedVariables() { PopVariables(); }
    SavedVariables(const SavedVariables&) = delete;
    SavedVariables& operator=(const SavedVariables&) = delete;
};

// Now in the locale's form ("%x" date, "%X" time).
std::string FormatNow(const char* format)
{
    std::tm now = boost::posix_time::to_tm(Clock::Instance().Now());
    char text[128] = {};
    std::size_t length = std::strftime(text, sizeof text, format, &now);
    return std::string(text, length);
}

// Names and addresses come from subscribers: inserted as they stand, never expanded themselves.
void SetRecipientVariables(const CMessage& message, const CompositionSettings& settings)
{
    EmailAddress to(message.GetTo());
    std::string name = to.GetDisplayName();
    if (settings.capitalizeNames)
        name = CapitalizeWords(name);
    StringList words = SplitNameWords(name);
    SetLiteralVariable("Email", to.GetAddress(), false);
    SetLiteralVariable("Full-Name", name, false);
    SetLiteralVariable("First-Name", FirstNamePart(words), false);
    SetLiteralVariable("Last-Name", LastNamePart(words), false);
    if (name.empty()) {
        SetVariable("Full-Name", settings.substituteName, false);
        SetVariable("First-Name", settings.substituteName, false);
    }
}

// Moves the override's value into `target` and drops the override field.
void ApplyOverride(CMessage& message, std::string_view overrideField, std::string_view target)
{
    std::string value = message.GetHeader(overrideField);
    if (value.empty())
        return;
    message.SetHeader(target, value);
    message.RemoveHeader(overrideField);
}

// The recipient's own mailbox stays known to the senders when "To" is overridden. True when it
// was.
bool ApplyOverrides(CMessage& message)
{
    std::string toOverride = GetToOverride(message);
    if (!toOverride.empty()) {
        std::string recipientMailbox = message.GetTo();
        message.SetTo(toOverride);
        message.RemoveHeader(kToOverrideField);
        message.SetHeader(kRecipientOverrideField, recipientMailbox);
    }
    ApplyOverride(message, kFromOverrideField, "From");
    ApplyOverride(message, kReplyToOverrideField, "Reply-To");
    ApplyOverride(message, kSubjectOverrideField, "Subject");
    ApplyOverride(message, kSenderOverrideField, "Sender");
    return !toOverride.empty();
}

} // namespace

CompositionSettings CompositionSettings::Read()
{
    // Read for every tick: from memory, which sees another process's change within a second.
    return {GetRecentSettingInt(Settings::Service::CapitalizeNames) != 0,
            GetRecentSettingString(Settings::Service::SubstituteName)};
}

CMessage Recipient::ComposeMessage() const
{
    return ComposeMessage(FindJob()->GetTemplate(), CompositionSettings::Read());
}

CMessage Recipient::ComposeMessage(const CMessage& templateMessage,
                                   const CompositionSettings& settings) const
{
    SavedVariables saved;
    LoadVariables(pmVariables_);
    CMessage result(templateMessage);
    const std::string mailbox = FormatEmailAddress(email_, name_);
    result.SetTo(mailbox);
    SetMessageVariables(result);
    SetRecipientVariables(result, settings);
    bool toOverridden = ApplyOverrides(result);
    SetVariable("Date", FormatNow("%x"), false);
    SetVariable("Time", FormatNow("%X"), false);
    if (GetShouldAddTrackingId(result))
        SetVariable("Tracking-ID", AddTrackingId(result), false);
    ExpandMessageVariables(result);
    ApplyAutomaticReplyMark(result);
    // The expansion ran over every header: a placeholder a subscriber put into an address or
    // name must not change where the message goes.
    result.SetHeader(toOverridden ? kRecipientOverrideField : std::string_view("To"), mailbox);
    return result;
}

} // namespace JobDaemon
