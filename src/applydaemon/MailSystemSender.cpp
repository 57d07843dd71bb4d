#include "applydaemon/MailSystemSender.h"

#include "applydaemon/MessageOrigin.h"

#include "utility/address/AddressTexts.h"
#include "utility/address/SenderMailbox.h"
#include "utility/text/AsciiCase.h"
#include "utility/text/TrimText.h"

#include <algorithm>

namespace ApplyDaemon {

namespace {

// The mail systems' own mailboxes. "mailer" alone is no daemon: people called Mailer write from it.
constexpr std::string_view kMailSystemMailboxes[] = {"mailerdaemon", "maildaemon",   "postmaster",
                                                     "mdaemon",      "doublebounce", "smtpdaemon",
                                                     "mailrouter"};

// "Mailer_Daemon+x@example.org" reads "mailerdaemon".
std::string FoldedLocalPart(std::string_view address)
{
    address = TrimWhiteSpace(address);
    if (address.starts_with('<'))
        address.remove_prefix(1);
    std::string_view local = address.substr(0, address.rfind('@'));
    local = local.substr(0, local.find('+'));
    std::string folded;
    for (char c : local) {
        if (c != '.' && c != '-' && c != '_')
            folded += c;
    }
    return ToLowerAscii(folded);
}

// The mailbox of "Sender" where the message is marked as a notice besides: "Sender" names who
// sent for the author, and a family's or a small firm's catch-all account sends people's requests
// as postmaster@ too. "" where nothing else marks the message.
std::string SenderBesideNoticeMarks(const CMimeHeader& header)
{
    if (!ForbidsAutomaticReply(header) && !HasReportFields(header))
        return "";
    return ReadSenderMailbox(header.GetValue("Sender")).GetAddress();
}

} // namespace

bool IsMailSystemMailbox(std::string_view address)
{
    const std::string local = FoldedLocalPart(address);
    return std::find(std::begin(kMailSystemMailboxes), std::end(kMailSystemMailboxes), local) !=
               std::end(kMailSystemMailboxes) ||
           local.starts_with("microsoftexchange");
}

bool IsNoReplyMailbox(std::string_view address)
{
    const std::string local = FoldedLocalPart(address);
    return local.starts_with("noreply") || local.starts_with("donotreply");
}

bool HasNullReturnPath(const CMimeHeader& header)
{
    auto field = header.Find("Return-Path");
    if (field == header.end())
        return false;
    std::string path;
    for (char c : field->value) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            path += c;
    }
    return path.starts_with("<>");
}

std::string FindMachineSender(const CMimeHeader& header, const std::string& sender)
{
    if (HasNullReturnPath(header))
        return "the message has a null return path";
    std::string addresses[] = {
        std::string(TrimWhiteSpace(sender)), ExtractEmailAddress(header.GetValue("Return-Path")),
        ReadSenderMailbox(header.GetValue("From")).GetAddress(), SenderBesideNoticeMarks(header)};
    for (const std::string& address : addresses) {
        if (IsMailSystemMailbox(address))
            return address + " is a mail system's address";
    }
    if (IsNoReplyMailbox(addresses[0]))
        return addresses[0] + " takes no replies";
    return "";
}

} // namespace ApplyDaemon
