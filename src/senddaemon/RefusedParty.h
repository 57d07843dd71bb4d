// Whom a line of an SMTP server's refusal refuses: the envelope sender or the recipient. Servers
// refuse the sender under a recipient's code too, and mention the sender in a recipient's
// refusal; which of the two is named does not tell, what the line says of it does.
//
// The text is read as statements (ended by ". ", ";", ":", "!", "?", "=", brackets or the line's
// end). A statement speaks of its subject: the first party it names that is not the object of
// a request ("ask the sender", "tell it to the sender"), or the sender where the subject is
// placed in it ("unknown user in MAIL FROM", "the address of the sender"). A statement about the
// sender refuses the sender unless it only names the sender ("Sender: a@b", "MAIL FROM <a@b>"),
// says the sender was told ("sender notified", "senders are notified") or says it was taken
// ("MAIL FROM was accepted"). What the statement says is not judged by a list of refusals: a
// statement about the sender that is none of these counts as refusing it, so a phrasing not
// foreseen leads to another attempt, never to giving a member up.
//
// The sender is named as "sender", "envelope from", "return path", "originator", "MAIL FROM"
// (also MAIL_FROM, MAIL-FROM, MAILFROM), "from" before a word of the recipient ("From address")
// or by its word in the languages notices are read in; the recipient as "recipient", "RCPT",
// "user", "mailbox", "account", "address" or theirs.
#pragma once

#include <string_view>

namespace SendDaemon {

// `text` is one line of a reply after its reply code (and status).
bool RefusesTheSender(std::string_view text);

} // namespace SendDaemon
