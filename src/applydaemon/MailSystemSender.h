// Mail that gets no automatic answer and makes nobody a member, whatever the rules say: mail a
// mail system sent itself (delivery reports, postmaster notices) and mail from a mailbox that
// takes no answers. RFC 3834 forbids answering a message with a null return path; a mail
// system's mailbox reads no confirmation request and confirms nothing, and answering it can
// start a loop between two programs.
#pragma once

#include "mime/MimeHeader.h"

#include <string>
#include <string_view>

namespace ApplyDaemon {

// The local part, read without case, dots, hyphens, underscores and a "+" detail, is one a mail
// system sends from: MAILER-DAEMON, Mailer_Daemon, mail-daemon, postmaster, MDaemon,
// double-bounce, or a generated "MicrosoftExchange..." mailbox ("mailer" alone is a person's). An
// address without a domain ("MAILER-DAEMON") is all local part.
bool IsMailSystemMailbox(std::string_view address);
// The local part, read the same way, begins with "noreply" or "donotreply".
bool IsNoReplyMailbox(std::string_view address);
// The first "Return-Path" field holds the null path "<>".
bool HasNullReturnPath(const CMimeHeader& header);

// Why the message must get no automatic answer and make no member, as the end of a sentence:
// a null return path, a mail system's mailbox in "Return-Path" or "From" or as the `sender` the
// rules took, or in "Sender" of a message marked as sent automatically or carrying a report's
// fields, or a `sender` that takes no replies. "" when nothing speaks against answering.
std::string FindMachineSender(const CMimeHeader& header, const std::string& sender);

} // namespace ApplyDaemon
