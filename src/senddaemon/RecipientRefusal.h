// Which refusals of an SMTP server are about the recipient itself. Only a reply that says the
// recipient's own address or mailbox does not exist or is disabled is final: another attempt
// would only hear it again. Every other refusal (of the sender, the account, the server's state,
// the protocol, a policy, a full mailbox, or a bare reply code without an enhanced status) speaks
// of something its owner or time may mend, and the message is tried again.
#pragma once

#include <string_view>

namespace SendDaemon {

// True for a 5xx reply line whose enhanced status code (RFC 3463), which follows the reply code,
// is of class 5 and one of X.1.1 (no such mailbox), X.1.2 (no such system), X.1.3 (bad address
// syntax), X.1.6 (mailbox moved), X.1.10 (null MX, RFC 7505) or X.2.1 (mailbox disabled).
bool RefusesRecipientForGood(std::string_view reply);

} // namespace SendDaemon
