// Which refusals of an SMTP server are about the recipient itself. Only a reply that says the
// recipient's own address or mailbox does not exist or is disabled is final: another attempt
// would only hear it again. Every other refusal (of the sender, the account, the server's state,
// the protocol, a policy, a full mailbox, a bare reply code without an enhanced status, or a reply
// that says one of these besides the recipient's code) speaks of something its owner or time may
// mend, and the message is tried again.
#pragma once

#include <string_view>

namespace SendDaemon {

// True for a whole 5xx reply (its lines joined by "\n", the last one final) in which at least one
// line carries an enhanced status code (RFC 3463) right after its reply code, and every line that
// carries one carries one of 5.1.1 (no such mailbox), 5.1.2 (no such system), 5.1.3 (bad address
// syntax), 5.1.6 (mailbox moved), 5.1.10 (null MX, RFC 7505) or 5.2.1 (mailbox disabled), written
// exactly so: no leading zeros, no further digits or dots. A line whose text begins with anything
// but a digit carries no code and has no say; one whose text begins with a digit carries a code,
// well formed or not. A reply in which any line says the envelope sender is refused
// (RefusedParty.h) is a refusal of the sender, whatever its code.
bool RefusesRecipientForGood(std::string_view reply);

} // namespace SendDaemon
