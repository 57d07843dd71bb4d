#include "engine/OutgoingHeaders.h"

#include "engine/MessageTransformations.h"
#include "engine/VersionText.h"

#include "datalayer/PrivateHeaders.h"
#include "utility/runtime/LastError.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

} // namespace

// The offset comes from the zone rules in effect at that moment, daylight saving time included.
std::string FormatDateHeader(std::time_t time)
{
    std::tm local{};
    localtime_r(&time, &local);
    long offset = local.tm_gmtoff; // seconds east of UTC
    char sign = offset < 0 ? '-' : '+';
    long magnitude = std::labs(offset);
    char text[64];
    std::snprintf(text, sizeof text, "%s, %2.2d %s %d %2.2d:%2.2d:%2.2d %c%2.2ld%2.2ld",
                  kDayNames[local.tm_wday], local.tm_mday, kMonthNames[local.tm_mon],
                  local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec, sign,
                  magnitude / 3600, magnitude % 3600 / 60);
    return text;
}

MailerFields ReadMailerFields()
{
    std::string setting = GetSettingString(Settings::Service::Mailer);
    if (setting.empty())
        return {"Microsoft Office Outlook, Build 11.0.5510",
                "Produced By Microsoft MimeOLE V6.00.2900.3138"};
    return {setting + " " + kProductVersion + "." + GetBuildNumber(), ""};
}

bool CompleteOutgoingHeader(CMessage& message)
{
    return CallEx("CompleteOutgoingHeader", [&] {
        message.SetHeader("Date", FormatDateHeader(std::time(nullptr)));
        MailerFields mailer = ReadMailerFields();
        message.SetHeader("X-Mailer", mailer.mailer);
        if (!mailer.mimeOle.empty())
            message.SetHeader("X-MimeOLE", mailer.mimeOle);
        message.SetHeader("Mime-Version", "1.0");
        std::string sender = message.GetFromAddress();
        message.SetHeader("X-Loop", sender);
        message.SetHeader("X-WQ-Loop", sender);
        if (!message.GetHeader(kUpdateAttachmentsField).empty())
            ReloadAttachments(message);
    });
}
