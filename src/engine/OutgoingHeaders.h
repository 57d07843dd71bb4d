// The header fields that every message receives as it is queued for sending: "Date", the mailer
// fields, "Mime-Version" and the loop fields by which the rules engine recognises the program's
// own mail coming back.
#pragma once

#include "mime/Message.h"

#include <ctime>
#include <string>

// "Thu, 14 Mar 2024 09:05:07 +0100": English names, local time and its offset from UTC (UTC
// itself is "+0000").
std::string FormatDateHeader(std::time_t time);

// The mailer fields' texts: with "Service" "Mailer" empty, "X-Mailer" and "X-MimeOLE" of the
// customary mail client; otherwise "X-Mailer" alone, the setting and the product version.
struct MailerFields {
    std::string mailer;
    std::string mimeOle; // "" when the field is not written
};
MailerFields ReadMailerFields();

// Sets, replacing earlier values: "Date" (now), the mailer fields, "Mime-Version" 1.0, "X-Loop"
// and "X-WQ-Loop" (the bare address of the first "From" mailbox); then reloads the attachments
// from their files when "X-Wq-Update-Attachments" is not empty. False, with the reason as the
// last error, when a step fails; fields already set stay.
bool CompleteOutgoingHeader(CMessage& message);
