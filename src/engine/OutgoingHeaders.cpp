/*
 * Builds the generated header fields of an outgoing message and writes them into it.
 * CompleteOutgoingHeader changes the given message in place and draws on the other functions for
 * the date, the identifier and the mailer text. Nothing is cached here: the clock, the mailer
 * setting and, where needed, the host name are read anew for each message.
 */
#include "engine/OutgoingHeaders.h"

#include "engine/MessageTransformations.h"
#include "engine/VersionText.h"

#include "datalayer/PrivateHeaders.h"
#include "utility/runtime/Guid.h"
#include "utility/runtime/LastError.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace {

// Indexed by tm_wday, where 0 is Sunday. Fixed English names keep the field independent of the
// process locale.
constexpr const char* kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
// Indexed by tm_mon, where 0 is January.
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Letters, digits, "-", "_" and inner dots only: a text that can stand after "@" in an identifier
// without quoting.
bool IsPlainDomain(std::string_view domain)
{
    // The empty test must come first, since front() and back() need at least one character.
    if (domain.empty() || domain.front() == '.' || domain.back() == '.')
        return false;
    return std::all_of(domain.begin(), domain.end(), [](char c) {
        // The cast matters: isalnum is undefined for the negative values a plain char may hold.
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
    });
}

// The machine's name, "localhost" when it has none.
std::string HostName()
{
    char name[256] = {};
    // One byte is held back, so the zero-filled array stays terminated even when the name is cut.
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "localhost";
    return name;
}

} // namespace

// The offset comes from the zone rules in effect at that moment, daylight saving time included.
std::string FormatDateHeader(std::time_t time)
{
    std::tm local{};
    localtime_r(&time, &local);
    long offset = local.tm_gmtoff; // seconds east of UTC
    char sign = offset < 0 ? '-' : '+';
    // The sign is already taken, so hours and minutes are split from a positive number: -12600
    // gives "-", 12600 / 3600 = 3 and 12600 % 3600 / 60 = 30, printed as "-0330".
    long magnitude = std::labs(offset);
    char text[64];
    std::snprintf(text, sizeof text, "%s, %2.2d %s %d %2.2d:%2.2d:%2.2d %c%2.2ld%2.2ld",
                  kDayNames[local.tm_wday], local.tm_mday, kMonthNames[local.tm_mon],
                  local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec, sign,
                  magnitude / 3600, magnitude % 3600 / 60);
    return text;
}

std::string ReadMailerText()
{
    std::string name = GetRecentSettingString(Settings::Service::Mailer);
    if (name.empty())
        name = kProductName;
    return name + " " + kProductVersion + "." + GetBuildNumber();
}

std::string MakeMessageId(std::string_view senderAddress)
{
    // An address without "@" yields an empty domain, which IsPlainDomain refuses, so it takes the
    // host name like a malformed one.
    std::size_t at = senderAddress.rfind('@');
    std::string domain(at == std::string_view::npos ? std::string_view()
                                                    : senderAddress.substr(at + 1));
    if (!IsPlainDomain(domain))
        domain = HostName();
    return "<" + FormatGuid("%08lX%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X", NewGuid()) + "@" +
           domain + ">";
}

bool CompleteOutgoingHeader(CMessage& message)
{
    return CallEx("CompleteOutgoingHeader", [&] {
        message.SetHeader("Date", FormatDateHeader(std::time(nullptr)));
        std::string sender = message.GetFromAddress();
        message.SetHeader("Message-ID", MakeMessageId(sender));
        message.SetHeader("X-Mailer", ReadMailerText());
        message.RemoveHeader("X-MimeOLE");
        message.SetHeader("Mime-Version", "1.0");
        message.SetHeader("X-Loop", sender);
        message.SetHeader("X-WQ-Loop", sender);
        if (!message.GetHeader(kUpdateAttachmentsField).empty())
            ReloadAttachments(message);
    });
}
