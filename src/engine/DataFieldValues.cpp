/*
 * Copies message headers, list data and a member record into the calling thread's merge variables.
 * Text that comes from outside goes through SetOutsideValue, which stores it as a literal, while
 * list values and values made here go through SetVariable. The three fillers share nothing but
 * those variables, so where two of them set the same name, the later call decides. The two Format
 * functions turn a subscription time into text and fall back to a built-in format when the
 * configured one fails.
 */
#include "engine/DataFieldValues.h"

#include "engine/HeaderSummaries.h"
#include "engine/PersonName.h"

#include "datalayer/MergeVariables.h"
#include "mime/MimeHeader.h"
#include "utility/log/Log.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"
#include "utility/time/TimeFormat.h"

#include <cstdlib>
#include <exception>
#include <mutex>
#include <string_view>

namespace {

constexpr const char* kDefaultDateFormat = "%Y-%m-%d";
constexpr const char* kDefaultTimeFormat = "%Y-%m-%d %H:%M:%S";
// The random numbers of messages run from 0 to 32767 on every platform.
constexpr int kRandomNumberCount = 32768;

// Mail and subscriber text must come this way: through SetVariable, a subject that contains
// "$(List-Name)" would be expanded in the merged text.
void SetOutsideValue(std::string_view name, std::string_view value)
{
    SetLiteralVariable(name, value, false);
}

// "<prefix>Name", "<prefix>First-Name" and so on, and "<prefix>Email", of an address header.
void SetPersonVariables(const std::string& prefix, const std::string& headerValue,
                        const std::string& bareAddress)
{
    // With the prefix "From-" this sets From-Name, From-First-Name, From-Middle-Name,
    // From-Last-Name and From-Email. Empty parts are set too, so no middle name of an earlier
    // person stays behind.
    PersonName name = PersonNameOfHeader(headerValue);
    SetOutsideValue(prefix + "Name", name.full);
    SetOutsideValue(prefix + "First-Name", name.first);
    SetOutsideValue(prefix + "Middle-Name", name.middle);
    SetOutsideValue(prefix + "Last-Name", name.last);
    SetOutsideValue(prefix + "Email", bareAddress);
}

void SetOptInHeaderVariables(const std::string& headerText)
{
    CMimeHeader header;
    if (!header.Parse(headerText))
        return; // values of an earlier message stay, as documented for callers
    // The texts are built once and stored under both prefixes, so Opt-In-All-Headers and
    // Subscribe-All-Headers hold the same text.
    const std::string all = FormatAllHeaderLines(header);
    const std::string basic = FormatOriginalMessageSummary(header);
    const std::string received = FormatReceivedHeaders(header);
    for (const char* prefix : {"Opt-In-", "Subscribe-"}) {
        SetOutsideValue(std::string(prefix) + "All-Headers", all);
        SetOutsideValue(std::string(prefix) + "Basic-Headers", basic);
        SetOutsideValue(std::string(prefix) + "Received-Headers", received);
    }
}

// The formatting with the setting's format; with the default one when the setting is empty or
// the formatting throws.
template <typename Format>
std::string FormatWithSetting(const SettingDescriptor& setting, const char* defaultFormat,
                              const Format& format)
{
    std::string configured = GetSettingString(setting);
    if (!configured.empty()) {
        try {
            return format(configured);
        } catch (const std::exception& error) {
            // The temporary strings live until this call ends, so their c_str() pointers are valid
            // while the message is written.
            WriteLog(LogLevel::Warning,
                     "The format \"%s\" of %s/%s cannot be used (%s); using \"%s\".\n",
                     configured.c_str(), std::string(setting.section).c_str(),
                     std::string(setting.key).c_str(), error.what(), defaultFormat);
        }
    }
    // This call stands outside the try, so an exception from the default format reaches the
    // caller.
    return format(defaultFormat);
}

} // namespace

void SetMessageVariables(const CMessage& message)
{
    SetOutsideValue("From", message.GetFrom());
    SetOutsideValue("To", message.GetTo());
    SetOutsideValue("Reply-To", message.GetReplyTo());
    SetOutsideValue("Subject", message.GetSubject());
    SetOutsideValue("CC", message.GetCC());
    SetPersonVariables("From-", message.GetFrom(), message.GetFromAddress());
    SetPersonVariables("To-", message.GetTo(), message.GetToAddress());
    SetOutsideValue("Date", message.GetDate());
    // The four names get separate numbers, and a number stays the same wherever its name is used
    // until it is set again. RAND_MAX is at least 32767, so the remainder can reach the whole
    // range; a rand() of 40000, for example, gives 7232.
    for (const char* name : {"Rand", "Rand1", "Rand2", "Rand3"})
        SetVariable(name, std::to_string(std::rand() % kRandomNumberCount), false);
}

void SetListVariables(const DataLayer::CMailingList& list)
{
    SetVariable("List-Name", list.GetName(), false);
    SetVariable("List-Usage", list.GetUsage(), false);
    // The field catalogue offers the description under this name as well.
    SetVariable("List-Description", list.GetUsage(), false);

    // Held until the function returns, so that the count and the indexes stay in step during the
    // loop, provided that writers take the same mutex.
    std::lock_guard lock(list.GetMutex());
    DataLayer::CCustomFields fields = list.GetCustomFields();
    for (int index = 0; index < fields.GetCount(); ++index) {
        DataLayer::CCustomField field = fields.GetAt(index);
        // Deleted fields still take up an index and are skipped here. A live field named
        // "List-Name" replaces the value set above, because the custom fields come last.
        if (!field.IsDeleted())
            SetVariable(field.GetName(), field.GetValue(), field.IsHtml());
    }
}

void SetSubscriptionVariables(const MemberDaemon::MemberRecord& member)
{
    // The custom fields go first, so a member's field named "Subscribe-Date" cannot replace the
    // date computed below.
    for (const auto& [name, value] : member.GetCustomFields())
        SetOutsideValue(name, value);
    SetOptInHeaderVariables(member.GetOptInHeaders());
    SetVariable("Subscribe-Date", FormatSubscriptionDate(member.GetSubscribedAt()), false);
    SetVariable("Subscribe-Time", FormatSubscriptionTime(member.GetSubscribedAt()), false);
}

std::string FormatSubscriptionDate(const boost::posix_time::ptime& time)
{
    // Special values are not_a_date_time and the infinities, which have no calendar date to
    // format.
    if (time.is_special())
        return "";
    // The lambda may run twice, first with the configured format and then with the default one.
    return FormatWithSetting(
        Settings::Service::PmDateFormat, kDefaultDateFormat,
        [&time](const std::string& format) { return FormatDate(time.date(), format); });
}

std::string FormatSubscriptionTime(const boost::posix_time::ptime& time)
{
    if (time.is_special())
        return "";
    return FormatWithSetting(
        Settings::Service::PmTimeFormat, kDefaultTimeFormat,
        [&time](const std::string& format) { return FormatTime(time, format); });
}
