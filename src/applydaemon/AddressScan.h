// Finding e-mail addresses written in running text, as mail servers write them into their
// failure notices: bare, in angle brackets, after "RCPT TO:", followed by ":" or "...".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ApplyDaemon {

// The addresses in the text in the order they first appear, each once (case ignored). An address
// needs a local part, an "@" and a domain of at least two labels whose last label has letters
// only (one letter is enough: anonymised notices write "a@b.c"); a "." at either end of what was
// found is not part of it, nor a single quote before it ('ann@example.com').
std::vector<std::string> FindAddressesInText(std::string_view text);

// The mail address an X.400 address carries in an attribute of its own
// ("c=US;a= ;p=Example;o=Exchange;dda:SMTP=ann@example.com;" gives "ann@example.com;"), from
// where its value starts to the end of the text; "" when the text does not start with an X.400
// attribute or holds no such one.
std::string_view MailAttributeOfX400(std::string_view text);

// Case-insensitive comparison of two addresses.
bool SameAddress(std::string_view left, std::string_view right);

} // namespace ApplyDaemon
