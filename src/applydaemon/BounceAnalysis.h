// Our own reading of bounce messages, in place of the closed analysis component the rules engine
// was built around. It answers with a result code (BounceClass.h), the status code and the
// recipients the report is about.
//
// Order of reading: a delivery status notification (RFC 3464) decides by its per-recipient
// fields: failed recipients first, then delayed ones (a delay is no failure), then positive
// notices. Without one, a notice from a mail system, or with a failure subject, is read for the
// phrases and status codes servers write. What is left is an automatic reply or ordinary mail.
// A copy of the returned message never counts as the report's words.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ApplyDaemon {

struct BounceReport {
    int code = 0;                        // BounceCode
    std::string status;                  // enhanced status code, "" when none was found
    std::vector<std::string> recipients; // failed (or delayed) recipients, bare addresses
    std::string reportText;              // the report's own words, without the returned copy
};

// Reads a whole message (LF or CR LF line ends). Never throws for what a message holds.
BounceReport AnalyseBounce(std::string_view messageText);

} // namespace ApplyDaemon
