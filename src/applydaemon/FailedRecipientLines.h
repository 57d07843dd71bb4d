// The failed recipients a notice written for people names, read from the lines that name one:
// a line that begins with the address (qmail's "<ann@example.com>:", Exim's indented address,
// Sendmail's "<ann@example.com>... User unknown", Exchange's "ann@example.com on 05/03/2024"),
// or an address right after words that introduce a recipient ("RCPT TO:<...>", "Recipient:",
// "wasn't delivered to ...") or after a short label of any wording that names the recipient or
// its address ("Recipient's e-mail address :"). Addresses elsewhere in the prose are not taken:
// they are as often the list's, the author's or a help desk's. Lines quoted with ">" are skipped;
// transcript lines of a session (">>> RCPT TO:") are not quotes.
#pragma once

#include "applydaemon/PhraseSearch.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ApplyDaemon {

using AddressFilter = std::function<bool(std::string_view address)>;

// The addresses in the order they first appear, each once (case ignored), leaving out those the
// filter `ignore` answers true for.
std::vector<std::string> FailedRecipientsInLines(std::string_view text,
                                                 const AddressFilter& ignore);

// The addresses right after any of the lower-case introductions on unquoted lines, or at the start
// of the next line that is not empty when the rest of the line holds none.
std::vector<std::string> AddressesAfterWords(std::string_view text, Phrases introductions,
                                             const AddressFilter& ignore);

// The addresses alone on the lines under a line that says a delivery failed or introduces the
// failed recipients ("Unable to deliver message to the following address(es)." and then
// "\"Ann Lee\" <ann@example.com>"), each once.
std::vector<std::string> MailboxesAfterFailureLine(std::string_view text,
                                                   const AddressFilter& ignore);

// The second choice, for notices that name a recipient only inside a sentence about its failure
// ("User Ann Lee (ann@example.com) not listed in Domino Directory", "Your message to
// ann@example.com could not be delivered"): the addresses on the lines that state that a
// recipient failed or why.
std::vector<std::string> AddressesOnFailureCauseLines(std::string_view text,
                                                      const AddressFilter& ignore);

// Mailbox names without a domain that a heading introduces as the failed recipients ("Your mail to
// the following recipients could not be delivered ...:" and then "\tann" on a line of its own),
// each once. Only a line that holds the name alone, or the name and a reason in brackets or after
// a colon, counts.
std::vector<std::string> LocalPartsAfterRecipientHeading(std::string_view text);

// The bare address that a token starts with, after "<", ">>> ", quotes and an address type such as
// "rfc822;", "smtp:" or "SMTP=" that servers put before it; "" when it holds none or any byte
// below 0x20.
std::string AddressAtStartOf(std::string_view token);

} // namespace ApplyDaemon
