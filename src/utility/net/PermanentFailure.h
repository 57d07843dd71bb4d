// A send failure that trying again cannot mend: a server refused the recipient or the message for
// good (a 5xx reply, RFC 5321 4.2.1), or the recipient's address has no form that can be sent.
// The failure travels from the sender's thread to the job's retry policy as text only, so the text
// says it: it begins with "Failed for good: ", which the person reads as well.
#pragma once

#include <string>
#include <string_view>

// The reason marked as a failure for good; a reason marked already is returned as it is.
std::string FailedForGood(std::string_view reason);

bool IsFailedForGood(std::string_view error);
