// Whether a message's sender is named like a service, a team or a machine: a notice may come from
// such a mailbox that no mail system's name marks (LetterMarks.h), a person's note does not. The
// sender's display name and mailbox are read by their words, in the languages the notices are
// read in, so that a person whose name holds such a word inside it (Scanlon, Helpern,
// badminton.club@) stays a person.
#pragma once

#include <string_view>

namespace ApplyDaemon {

// `from` is the value of a "From" field: "Mail Robot <bot@example.org>", helpdesk@example.org.
bool NamesAService(std::string_view from);

} // namespace ApplyDaemon
