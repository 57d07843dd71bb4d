// A send failure that trying again cannot mend: a server said that the recipient's address or
// mailbox does not exist or is disabled, or the recipient's address has no form that can be sent.
// The failure travels from the sender's thread to the job's retry policy as text only, so the text
// says it: it begins with "Failed for good: ", which the person reads as well.
#pragma once

#include <string>
#include <string_view>

// The reason marked as a failure for good; a reason marked already is returned as it is.
std::string FailedForGood(std::string_view reason);

bool IsFailedForGood(std::string_view error);
