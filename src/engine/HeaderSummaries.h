// Header texts that merge fields show of another message: the opt-in headers a member subscribed
// with, the headers of a message being replied to. Values are in their read form (unfolded and
// decoded), so every field takes one line; each result is trimmed at both ends.
#pragma once

#include "mime/MimeHeader.h"

#include <string>

// Every field as "name: value", one a line.
std::string FormatAllHeaderLines(const CMimeHeader& header);
// "From: ...\nTo: ...\nDate: ...\nSubject: ..." of the first field of each name; "" when one of
// the four is missing.
std::string FormatOriginalMessageSummary(const CMimeHeader& header);
// "Received: value" for every "Received" field in order, one a line.
std::string FormatReceivedHeaders(const CMimeHeader& header);
