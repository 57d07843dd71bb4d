// The header fields that every message receives as it is queued for sending: "Date", a
// "Message-ID" of its own, the mailer field, "Mime-Version" and the loop fields by which the rules
// engine recognises the program's own mail coming back.
#pragma once

#include "mime/Message.h"

#include <ctime>
#include <string>
#include <string_view>

// "Thu, 14 Mar 2024 09:05:07 +0100": English names, local time and its offset from UTC (UTC
// itself is "+0000").
std::string FormatDateHeader(std::time_t time);

// The "X-Mailer" text: the setting "Service" "Mailer" (the product name when it is empty), a
// blank and the product version with its build number: "Pursuivo 4.5.2324".
std::string ReadMailerText();

// "<" a new random GUID as 32 upper-case hexadecimal digits "@" the domain of the address ">";
// the machine's host name stands in for a domain that is missing or not plain.
std::string MakeMessageId(std::string_view senderAddress);

// Sets, replacing earlier values: "Date" (now), a new "Message-ID" (a template's own would be
// shared by every copy), "X-Mailer", "Mime-Version" 1.0, "X-Loop" and "X-WQ-Loop" (the bare
// address of the first "From" mailbox), and removes "X-MimeOLE"; then reloads the attachments
// from their files when "X-Wq-Update-Attachments" is not empty. The identifier is made here, as
// the message is stored in the outbox, so every later attempt to send the stored file carries the
// same one. False, with the reason as the last error, when a step fails; fields already set stay.
bool CompleteOutgoingHeader(CMessage& message);
