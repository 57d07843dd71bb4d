// The envelope addresses of an SMTP transaction, taken from the texts the sender is given.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace SendDaemon {

// The address inside "MAIL FROM:<...>" or "RCPT TO:<...>": what follows the first "<" outside
// double quotes up to the next ">", or else the first blank-separated word; at most 1000
// characters. Nothing for a text shorter than 3 characters, and nothing for an address holding a
// control character, which could end the command line early and smuggle in another command.
std::optional<std::string> SmtpAddressFromText(std::string_view text);

// The recipients text cut at every CR, LF, TAB and comma; empty parts are dropped.
std::vector<std::string> SplitSmtpRecipients(std::string_view recipients);

} // namespace SendDaemon
