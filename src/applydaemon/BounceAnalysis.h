// Our own reading of bounce messages, in place of the closed analysis component the rules engine
// was built around. It answers with a result code (BounceClass.h), the status code and the
// recipients the report is about.
//
// An abuse report (RFC 5965) is never a bounce. Recognisers are tried in order: an Amazon SES
// notification (SesNotification.h), a delivery status notification (RFC 3464,
// DeliveryStatusReport.h), a read or delivery receipt, then a notice written for people in one of
// the known layouts of mail systems or in none (NoticeLayouts.h, NoticeReport.h). Only a message
// shaped like a report is read as one: marked so by its sender or its parts, or opening with
// words of a failed delivery and naming the failed address. A message from a sender not named
// like a mail system that reads as a person's letter (LetterMarks.h) is none, whatever failure it
// tells of, quotes or forwards; so are an answer and a list manager's reply. A notice
// that holds a message until its sender confirms (ChallengeNotice.h) is an automatic reply, unless
// it refused the message for good. What is left is an automatic reply or ordinary mail. A copy of
// the returned message never counts as the report's words.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ApplyDaemon {

struct BounceReport {
    int code = 0;                        // BounceCode
    std::string status;                  // enhanced status code, "" when none was found
    std::vector<std::string> recipients; // failed (or delayed) recipients, bare addresses
    // The report's words that may call a temporary failure permanent (BounceClassFromCode): its own
    // text without the returned copy; for a delay only the server's diagnostic.
    std::string reportText;
};

// Reads a whole message (LF or CR LF line ends). Never throws for what a message holds.
BounceReport AnalyseBounce(std::string_view messageText);

} // namespace ApplyDaemon
