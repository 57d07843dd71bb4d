// Finding the status codes of mail servers in report texts: enhanced status codes ("5.1.1",
// RFC 3463) and SMTP reply codes ("550"). A code counts only where it stands alone, so parts of
// IP addresses, version numbers, dates and identifiers are not taken for one.
#pragma once

#include <string>
#include <string_view>

namespace ApplyDaemon {

// The first enhanced status code in the text (class 2, 4 or 5; subject and detail of one to
// three digits); "" when there is none.
std::string FindEnhancedStatus(std::string_view text);
// The same for class 4 and 5 only: in running text a "2.x.x" is far more often a version number.
std::string FindFailureStatus(std::string_view text);

// The first SMTP reply code of class 4 or 5 in the text, followed by a blank, "-", ":", "," or the
// end of a line; 0 when there is none.
int FindSmtpReplyCode(std::string_view text);

// "4.0.0" or "5.0.0" for a reply code of that class; "" for 0.
std::string StatusFromReplyCode(int replyCode);

// The parts of an enhanced status code; all -1 for a text that is none.
struct StatusParts {
    int statusClass = -1;
    int subject = -1;
    int detail = -1;
};
StatusParts SplitStatus(std::string_view status);

// The status of a report: the given status, unless it is missing or says no more than its class
// ("5.0.0") and the diagnostic text holds a more precise one of the same class; without either,
// the class of the diagnostic's reply code. Only failure codes are taken from the diagnostic.
std::string RefineStatus(std::string_view status, std::string_view diagnostic);

} // namespace ApplyDaemon
