// Who sent a message, read from its header: a mail system reporting on delivery, or a person's
// mail program answering automatically (vacation notices, out-of-office answers, "this mailbox is
// not read" notices), recognised by the marks such senders put on their mail: the
// "Auto-Submitted" field of RFC 3834, fields of their own, and the subjects they write.
#pragma once

#include "mime/MimeHeader.h"

#include <string_view>

namespace ApplyDaemon {

bool IsAutoReply(const CMimeHeader& header);
// The marks only a person's mail program puts on its answer: its own fields and subjects. A mail
// system marks its reports "Auto-Submitted" too, so that field alone tells neither apart.
bool IsMailProgramsAnswer(const CMimeHeader& header);

// The message asks not to be answered automatically (RFC 3834): "Auto-Submitted" with a value
// other than "no", or "Precedence" "bulk", "list" or "junk". Mail programs' answers, mail systems'
// reports and other lists' mail carry these marks; answering them can start a mail loop.
bool ForbidsAutomaticReply(const CMimeHeader& header);

// The sender is a mail system rather than a person: "From" names no sender, or "From" or
// "Return-Path" holds a daemon's or postmaster's mailbox (IsMailSystemMailbox). Display names
// decide nothing.
bool IsFromMailSystem(const CMimeHeader& header);

// "Sender" holds a daemon's or postmaster's mailbox. The field names who sent for the author: a
// family's or a small firm's catch-all account sends people's mail as postmaster@ too, so this
// counts only beside the other marks of a notice.
bool NamesMailSystemAsSender(const CMimeHeader& header);

// The message carries the fields a mailing list manager puts on its mail ("List-Id",
// "Mailing-List", "X-Mailman-Version" and the like): a list's post, or its own reply to a command
// or a post ("you are not a member of this list").
bool IsFromListManager(const CMimeHeader& header);

// The fields only a mail system writes on its report: a report's type ("multipart/report"),
// Exim's "X-Failed-Recipients", and Hotmail's context of a notice in the form Hotmail writes it
// (its sender may be any mailbox of the organisation). A null return path marks a report too
// (HasNullReturnPath).
bool HasReportFields(const CMimeHeader& header);

// The subject answers or passes on another message: "Re:", "Fwd:" and their translations.
bool IsReplySubject(const CMimeHeader& header);

// The subject reads like a delivery failure or delay notice, and not like a person's reply to or
// forward of one.
bool HasDeliveryNoticeSubject(const CMimeHeader& header);
// The same of a subject's text, as it stands in a field or among the fields a mail program sets
// out above a message it forwards.
bool ReadsAsDeliveryNoticeSubject(std::string_view subject);

} // namespace ApplyDaemon
