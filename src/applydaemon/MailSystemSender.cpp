#include "applydaemon/MailSystemSender.h"

#include "utility/text/AsciiCase.h"
#include "utility/text/TrimText.h"

#include <string>

namespace ApplyDaemon {

namespace {

constexpr std::string_view kMailSystemMailboxes[] = {
    "mailer-daemon", "mailerdaemon", "mailer_daemon", "mail-daemon", "maildaemon", "mailer",
    "postmaster",    "mdaemon",      "mail.daemon",   "smtp-daemon", "mail-router"};

} // namespace

bool IsMailSystemMailbox(std::string_view address)
{
    std::string lower = ToLowerAscii(TrimWhiteSpace(address));
    if (lower.starts_with("<"))
        lower.erase(0, 1);
    std::string mailbox = lower.substr(0, lower.find('@'));
    for (std::string_view name : kMailSystemMailboxes) {
        if (mailbox == name)
            return true;
    }
    return mailbox.starts_with("microsoftexchange");
}

bool HasNullReturnPath(const CMimeHeader& header)
{
    std::string value = header.GetValue("Return-Path");
    std::string_view trimmed = TrimWhiteSpace(value);
    return trimmed == "<>" || trimmed == "< >";
}

} // namespace ApplyDaemon
